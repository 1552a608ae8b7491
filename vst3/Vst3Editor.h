#pragma once
// The editor of one plug-in instance in a VST3 host's window: the page runs
// in our editor helper program (GTK and WebKit never enter the host's
// process), whose window is embedded into the X11 window the host gives;
// the page's messages travel as JSON lines over a socket, read from the
// host's run loop (or, without one, from the idle handler's thread).
//
// Owned by the plug-in object and lives as long as it: the editor's stored
// size outlives each opening of the view. Every call is made with the
// plug-in's UI lock held.

#include <memory>
#include <optional>
#include <string_view>

#include "core/plugin/Tarnwick.h"
#include "framework/PluginHost.h"
#include "platform/EditorHelperClient.h"
#include "platform/NativeWindows.h"
#include "vst3/sizing/Vst3EditorSizing.h"

namespace tarn::vst3 {

// What the editor needs of the view.
class EditorViewSide {
 public:
  virtual ~EditorViewSide() = default;
  // IPlugFrame::resizeView with (0, 0, width, height).
  virtual void RequestHostResize(int width, int height) = 0;
};

class Vst3Editor final : private EditorSizingHost, private EditorMessages {
 public:
  explicit Vst3Editor(Tarnwick& plug);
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

  Vst3EditorSizing& Sizing() { return mSizing; }

 private:
  // EditorSizingHost.
  void RequestHostResize(int width, int height) override;
  void SetWebViewBounds(int width, int height) override;
  void NoteEditorSize(int width, int height) override;
  void StartEditorSizeWatch() override;
  void FinishWindowState(std::optional<platform::PixelSize> finalLogical) override;
  // EditorMessages: what the plug-in sends to the page.
  void SendArbitraryMsgFromDelegate(int tag, int size, const void* data) override;
  void EvaluateJavaScript(const char* script) override;

  void OnPageMessage(std::string_view json);
  void OnPageLoaded();

  // The host window as the helper reports it, or nothing while closed.
  class HelperWindows final : public platform::NativeWindows {
   public:
    platform::EditorHelperClient* client = nullptr;
    std::optional<platform::PixelSize> ClientSize(platform::NativeWindow window) const override;
    float Scale(platform::NativeWindow window) const override;
    bool ResizeClient(platform::NativeWindow window, platform::PixelSize size) override;
    bool SetMinimumClientSize(platform::NativeWindow window, platform::PixelSize size) override;
  };

  Tarnwick& mPlug;
  EditorViewSide* mView = nullptr;
  HelperWindows mWindows;
  Vst3EditorSizing mSizing{mWindows, *this};
  std::unique_ptr<platform::EditorHelperClient> mClient;
  bool mPageSent = false;
};

}  // namespace tarn::vst3
