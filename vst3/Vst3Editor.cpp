/*
 * Runs the editor of one plug-in instance. It starts the editor helper program and hands the
 * plug-in's bridge an EditorSession wired to the helper's dialogs, clipboard, keys and windows,
 * while Vst3EditorSizing follows the host window. Open ends any earlier session and starts the
 * helper; only after that does it create the page view and open the bridge. Close undoes these
 * steps in reverse. HelperWindows forwards window queries to the helper while one runs and gives
 * neutral answers otherwise, and the sizing object reaches back to the host and the bridge's
 * window state through the EditorSizingHost methods here.
 */
#include "vst3/Vst3Editor.h"

#include <string>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"
#include "editor/bridge/EditorWindowState.h"
#include "framework/HostIdentity.h"

namespace tarn::vst3 {

using platform::PixelSize;

Vst3Editor::Vst3Editor(Tarnwick& plug, std::filesystem::path helperPath) : mPlug(plug), mHelperPath(std::move(helperPath)) {
  // The default as it was held to the screen is what the host is told from
  // its first question on, unless "window-state.json" gave a size at the
  // plug-in's construction: that is the size to restore.
  const editor::EditorWindowState& window = mPlug.EditorBridge().Window();
  mSizing.HoldDefaultSize(window.DefaultSize().width, window.DefaultSize().height);
  if (window.SeededFromFile()) mSizing.SeedStoredSize(window.EditorSize().width, window.EditorSize().height);
}

Vst3Editor::~Vst3Editor() { Close(); }

void Vst3Editor::SetHostName(const std::string& name) {
  // Open reads this ID when it builds the session, so a name set after Open only reaches later
  // openings.
  mHostId = HostIdFromProductName(name);
  Log("Vst3: host \"%s\" (id %d)", name.c_str(), mHostId);
}

bool Vst3Editor::Open(platform::NativeWindow parent, EditorViewSide& view) {
  // Any earlier session is ended first, so a second Open never leaves two helpers running.
  Close();
  mView = &view;
  auto client = std::make_unique<platform::EditorHelperClient>(platform::EditorHelperClient::Options{
      mHelperPath, ProcessLogSink(), 5000});
  if (!client->Open(parent)) {
    Log("Vst3: the editor helper could not be started; the editor stays empty");
    // On failure the sizing still records the parent, with false for the failed start, so Close
    // later closes it; mClient stays null, so IsOpen is false.
    mSizing.OpenWindow(parent, false);
    return false;
  }
  // The client is kept only once it has opened. The window adapter and the page view both point at
  // it, so Close clears them before resetting it.
  mClient = std::move(client);
  mWindows.client = mClient.get();
  mPageView = std::make_unique<Vst3PageView>(*mClient, [this] { OnPageLoaded(); });

  editor::EditorSession session;
  session.view = mPageView.get();
  session.parent = parent;
  session.windows = &mWindows;
  session.dialogs = &mClient->Dialogs();
  session.clipboard = &mClient->ClipboardText();
  session.keys = &mClient->Keys();
  session.hostId = mHostId;
  session.resizeThroughHost = [this](int width, int height) { ResizeFromPage(width, height); };
  // The bridge hears the page from here on and loads it (held back until
  // the helper has embedded its window).
  mPlug.OpenEditor(std::move(session));
  // The sizing opens its window only after the bridge has the session.
  mSizing.OpenWindow(parent, true);
  return true;
}

void Vst3Editor::Close() {
  // The sizing is closed first, while mWindows can still reach the helper.
  if (mSizing.Parent() != platform::kNoWindow) mSizing.CloseWindow();
  mView = nullptr;
  if (mClient == nullptr) return;
  // The bridge is closed while the helper it sends to still exists. After that the page view, the
  // adapter's pointer and the client are dropped, in that order.
  mPlug.CloseEditor();
  mClient->Close();
  mPageView.reset();
  mWindows.client = nullptr;
  mClient.reset();
}

int Vst3Editor::Fd() const { return mClient != nullptr ? mClient->Fd() : -1; }

void Vst3Editor::ProcessIncoming() {
  if (mClient == nullptr) return;
  mClient->ProcessIncoming();
  // mClient is checked again after the messages are handled, in case they closed the editor. Once
  // the helper reports its embedded window, the page view is told so that it can load the page.
  if (mClient != nullptr && mPageView != nullptr && mClient->Host().editorWindow != platform::kNoWindow) {
    mPageView->HelperEmbedded();
  }
}

void Vst3Editor::Tick() {
  ProcessIncoming();
  // Messages are handled first, so a host-window size the helper just reported is in place before
  // the poll.
  mSizing.PollHostWindowSize();
}

void Vst3Editor::RequestHostResize(int width, int height) {
  if (mView != nullptr) mView->RequestHostResize(width, height);
}

void Vst3Editor::SetWebViewBounds(int width, int height) {
  if (mPageView != nullptr) mPageView->SetBounds(0, 0, width, height);
}

void Vst3Editor::NoteEditorSize(int width, int height) { mPlug.EditorBridge().Window().NoteEditorSize(width, height); }

void Vst3Editor::StartEditorSizeWatch() {
  std::optional<PixelSize> logical;
  const platform::NativeWindow parent = mSizing.Parent();
  if (const auto client = mWindows.ClientSize(parent)) {
    const float scale = mWindows.Scale(parent);
    logical = PixelSize{editor::ToLogical(client->width, scale), editor::ToLogical(client->height, scale)};
    // A client size that scales to zero or less counts as unknown, and the watch then starts with
    // no size.
    if (logical->width <= 0 || logical->height <= 0) logical.reset();
  }
  mPlug.EditorBridge().Window().StartSizeWatch(logical);
}

void Vst3Editor::FinishWindowState(std::optional<PixelSize> finalLogical) {
  mPlug.EditorBridge().Window().Finish(finalLogical);
}

void Vst3Editor::ResizeFromPage(int width, int height) { mSizing.ResizeEditor(width, height); }

void Vst3Editor::OnPageLoaded() {
  // The sizing hears of the load before any host resize deferred until then is applied.
  mSizing.OnWebContentLoaded();
  mSizing.ApplyDeferredHostResize();
}

std::optional<PixelSize> Vst3Editor::HelperWindows::ClientSize(platform::NativeWindow window) const {
  // Without a running helper, every query gets a neutral answer: no size, a scale of 1, and false
  // for changes.
  return client != nullptr ? client->Windows().ClientSize(window) : std::nullopt;
}

float Vst3Editor::HelperWindows::Scale(platform::NativeWindow window) const {
  return client != nullptr ? client->Windows().Scale(window) : 1.0f;
}

bool Vst3Editor::HelperWindows::ResizeClient(platform::NativeWindow window, PixelSize size) {
  return client != nullptr && client->Windows().ResizeClient(window, size);
}

bool Vst3Editor::HelperWindows::SetMinimumClientSize(platform::NativeWindow window, PixelSize size) {
  return client != nullptr && client->Windows().SetMinimumClientSize(window, size);
}

std::optional<PixelSize> Vst3Editor::HelperWindows::LargestClientSize(platform::NativeWindow window) const {
  return client != nullptr ? client->Windows().LargestClientSize(window) : std::nullopt;
}

}  // namespace tarn::vst3
