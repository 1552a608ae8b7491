/*
 * Starts GTK at most once per process and gives RunMainLoopUntil its two parts: a main-loop step
 * that drains ready events and then waits at most a bound, and a steady millisecond clock.
 */
#include "platform/gtk/GtkSession.h"

#include <gtk/gtk.h>

#include <chrono>

namespace tarn::platform::gtk {

bool StartGtk(std::string& error) {
  // The lambda runs once; later calls get the first result, so a failed start is never tried
  // again.
  static const bool started = [] {
    gdk_set_allowed_backends("x11");
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  if (!started) error = "Failed to start GTK: no X display";
  return started;
}

void IterateMainLoop(int waitMs) {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (waitMs <= 0) return;
  // Wake up after waitMs even when nothing happens.
  bool woke = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(waitMs),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &woke);
  g_main_context_iteration(nullptr, TRUE);
  if (!woke) g_source_remove(timer);
}

long long MainLoopNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace tarn::platform::gtk
