#pragma once
// The editor of one plug-in instance in a VST3 host's window: the page runs
// in our editor helper program (GTK and WebKit never enter the host's
// process), whose window is embedded into the X11 window the host gives;
// the page's messages travel as JSON lines over a socket, read from the
// host's run loop (or, without one, from the idle handler's thread), to
// the plug-in object's editor bridge, and the bridge's scripts go back the
// same way. The editor's size follows the host (Vst3EditorSizing) and is
// kept in the bridge's window state.
//
// Owned by the plug-in object and lives as long as it: the editor's stored
// size outlives each opening of the view. Every call is made with the
// plug-in's UI lock held.

#include <filesystem>
#include <memory>
#include <optional>

#include "core/plugin/Tarnwick.h"
#include "framework/HostIdentity.h"
#include "framework/PluginHost.h"
#include "platform/EditorHelperClient.h"
#include "platform/NativeWindows.h"
#include "vst3/Vst3PageView.h"
#include "vst3/sizing/Vst3EditorSizing.h"

namespace tarn::vst3 {

// What the editor needs of the view.
class EditorViewSide {
 public:
  virtual ~EditorViewSide() = default;
  // IPlugFrame::resizeView with (0, 0, width, height).
  virtual void RequestHostResize(int width, int height) = 0;
};

class Vst3Editor final : private EditorSizingHost {
 public:
  // helperPath: the editor helper program, beside the plug-in's library
  // unless said otherwise.
  explicit Vst3Editor(Tarnwick& plug, std::filesystem::path helperPath = platform::DefaultEditorHelperPath());
  ~Vst3Editor() override;
  Vst3Editor(const Vst3Editor&) = delete;
  Vst3Editor& operator=(const Vst3Editor&) = delete;

  // The host attached view to parent (an X11 window id): the helper starts
  // and embeds its window there, and the page loads. False when the helper
  // cannot be started.
  bool Open(platform::NativeWindow parent, EditorViewSide& view);
  // The view was removed: the final size is saved and the helper ends.
  void Close();
  bool IsOpen() const { return mClient != nullptr; }

  // The helper's socket for the host's run loop (-1 while closed), and
  // what to do when it is readable.
  int Fd() const;
  void ProcessIncoming();
  // Every idle tick, before the plug-in's idle handler: the helper's news
  // (the host window's size among them), then the host window is polled.
  void Tick();

  // The host's product name (IHostApplication): some hosts want the keys
  // the page hands back posted to them.
  void SetHostName(const std::string& name);
  int HostId() const { return mHostId; }

  Vst3EditorSizing& Sizing() { return mSizing; }
  // The page's web view while open (null while closed), for tests.
  platform::WebView* PageView() { return mPageView.get(); }

 private:
  // EditorSizingHost.
  void RequestHostResize(int width, int height) override;
  void SetWebViewBounds(int width, int height) override;
  void NoteEditorSize(int width, int height) override;
  void StartEditorSizeWatch() override;
  void FinishWindowState(std::optional<platform::PixelSize> finalLogical) override;

  // The page asked for a logical size (already within the limits).
  void ResizeFromPage(int width, int height);
  // Before the bridge sends the loaded page its state.
  void OnPageLoaded();

  // The host window as the helper reports it, or nothing while closed.
  class HelperWindows final : public platform::NativeWindows {
   public:
    platform::EditorHelperClient* client = nullptr;
    std::optional<platform::PixelSize> ClientSize(platform::NativeWindow window) const override;
    float Scale(platform::NativeWindow window) const override;
    bool ResizeClient(platform::NativeWindow window, platform::PixelSize size) override;
    bool SetMinimumClientSize(platform::NativeWindow window, platform::PixelSize size) override;
    std::optional<platform::PixelSize> LargestClientSize(platform::NativeWindow window) const override;
  };

  Tarnwick& mPlug;
  std::filesystem::path mHelperPath;
  EditorViewSide* mView = nullptr;
  HelperWindows mWindows;
  Vst3EditorSizing mSizing{mWindows, *this};
  std::unique_ptr<platform::EditorHelperClient> mClient;
  std::unique_ptr<Vst3PageView> mPageView;
  int mHostId = kHostUnknown;
};

}  // namespace tarn::vst3
