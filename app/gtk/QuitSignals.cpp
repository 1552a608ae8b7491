#include "app/gtk/QuitSignals.h"

#include <glib-unix.h>

#include <csignal>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"

namespace tarn::app::gtk {

QuitSignals::QuitSignals() {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    mSources.push_back(g_unix_signal_add(signalNumber, +[](gpointer self) -> gboolean {
      static_cast<QuitSignals*>(self)->Heard();
      return G_SOURCE_CONTINUE;
    }, this));
  }
}

QuitSignals::~QuitSignals() {
  for (unsigned source : mSources) g_source_remove(source);
  if (mLateAnswer != 0) g_source_remove(mLateAnswer);
}

void QuitSignals::Heard() {
  Log("Standalone: asked to end by a signal");
  if (!mHandler) {
    mPending = true;
    return;
  }
  // A copy: the handler may set another one (or none) as it runs.
  const std::function<void()> handler = mHandler;
  GuardedEntry("Standalone: the end asked for", handler);
}

void QuitSignals::SetHandler(std::function<void()> handler) {
  mHandler = std::move(handler);
  if (!mHandler || !mPending || mLateAnswer != 0) return;
  // Not from inside the caller: the handler may close what it is setting up.
  mLateAnswer = g_idle_add(+[](gpointer self) -> gboolean {
    auto* signals = static_cast<QuitSignals*>(self);
    signals->mLateAnswer = 0;
    if (!signals->mHandler) return G_SOURCE_REMOVE;
    signals->mPending = false;
    const std::function<void()> answer = signals->mHandler;
    GuardedEntry("Standalone: the end asked for", answer);
    return G_SOURCE_REMOVE;
  }, this);
}

}  // namespace tarn::app::gtk
