#pragma once
// A reparenting window manager as the desktops that plug-in hosts run on
// have one, on its own X connection: it puts every top-level window that is
// shown into a new frame (moved in, then both mapped), takes a hidden one
// out of its frame again (withdrawn), and announces what compositing
// managers announce (frame sync with _NET_WM_FRAME_DRAWN, the hidden
// state). Served by the host's run loop, as the real one runs beside the
// host.

#include <X11/Xlib.h>

#include <map>

#include "vst3/Vst3Sdk.h"

namespace tarn::test {

class PretendWindowManager final : public Steinberg::Linux::IEventHandler {
 public:
  // Takes over the screen's top-level windows shown from now on; false
  // (see Error) when another manager already has them.
  PretendWindowManager();
  ~PretendWindowManager();
  PretendWindowManager(const PretendWindowManager&) = delete;
  PretendWindowManager& operator=(const PretendWindowManager&) = delete;

  bool Running() const { return mRunning; }
  int Fd() const { return ConnectionNumber(mDisplay); }
  // Handles every request and event that has arrived.
  void Serve();
  // The frame around window, 0 when it has none.
  Window FrameOf(Window window) const;

  // Linux::IEventHandler (the connection is readable).
  void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override { Serve(); }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

 private:
  void Handle(const XEvent& event);
  void Manage(Window window);

  Display* mDisplay = nullptr;
  Window mCheck = 0;
  bool mRunning = false;
  std::map<Window, Window> mFrames;  // window -> its frame
};

}  // namespace tarn::test
