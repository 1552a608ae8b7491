#pragma once
// A host that removes an editor view and attaches it again (as one that
// switches between a plug-in's editor and its own controls does): each
// attach gets fresh host windows, shown on a desktop with a reparenting
// window manager, and the host's map, unmap, resize and reparent events in
// one of the orders of HostWindowOrders.h. Shared by the embedding test
// and the attach-cycle benchmark.

#include <functional>
#include <memory>
#include <utility>

#include "platform/WebView.h"
#include "tests/platform/gtk/HostWindows.h"
#include "tests/vst3/editor/HostFrame.h"
#include "tests/vst3/editor/HostWindowOrders.h"
#include "tests/vst3/editor/PretendWindowManager.h"
#include "vst3/Vst3Sdk.h"

namespace tarn::test {

// What one attach came to.
struct AttachOutcome {
  bool attached = false;  // attached() said yes
  bool embedded = false;  // the helper's window arrived in the host's
  bool drawn = false;     // the page's grip in the corner of the host's window
  std::pair<int, int> windowSize;  // the host's window for the editor, at the end
  std::pair<int, int> editorSize;  // the helper's window inside it
  double drawnMs = 0.0;            // from attached() to drawn
  platform::RgbaImage picture;     // what the host's window showed at the end
  bool helperLeft = false;         // a process of ours still there, not ending, after removed()
};

class EditorAttachCycles {
 public:
  // Serves windowManager from the host's run loop (Frame()).
  explicit EditorAttachCycles(PretendWindowManager& windowManager);
  ~EditorAttachCycles();
  EditorAttachCycles(const EditorAttachCycles&) = delete;
  EditorAttachCycles& operator=(const EditorAttachCycles&) = delete;

  // The frame to give the view before its first attach.
  vst3host::HostFrame& Frame() { return mFrame; }

  // Serves the host's run loop until done() or timeoutMs.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

  // Attaches view to new host windows in order, the host's loop served
  // delayMs before the events of each later moment; waits until the editor
  // is drawn at its window's size (generous: a loaded machine may take tens
  // of seconds to start the web engine), then removes the view.
  AttachOutcome Cycle(Steinberg::IPlugView* view, const HostOrder& order, int delayMs);

 private:
  PretendWindowManager& mWindowManager;
  std::unique_ptr<HostWindows> mWindows;
  HostWindowRig mRig;
  vst3host::HostFrame mFrame;
};

}  // namespace tarn::test
