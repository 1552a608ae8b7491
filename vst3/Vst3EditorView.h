#pragma once
// The editor view a VST3 host shows: attached to an X11 window of the host
// ("X11EmbedWindowID"), sized through the host's frame, served from the
// host's run loop. It forwards to the plug-in's Vst3Editor.

#include <atomic>

#include "vst3/Vst3Editor.h"
#include "vst3/Vst3Sdk.h"

namespace tarn::vst3 {

class Vst3Plugin;

class Vst3EditorView final : public Steinberg::IPlugView,
                             public Steinberg::IPlugViewContentScaleSupport,
                             public Steinberg::Linux::IEventHandler,
                             public EditorViewSide {
 public:
  // Holds a reference to plugin while it lives.
  explicit Vst3EditorView(Vst3Plugin& plugin);
  Vst3EditorView(const Vst3EditorView&) = delete;
  Vst3EditorView& operator=(const Vst3EditorView&) = delete;

  // FUnknown.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPlugView.
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onWheel(float distance) override;
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                        Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API canResize() override;
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // IPlugViewContentScaleSupport: accepted and ignored; the scale comes
  // from the host window's own DPI.
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // Linux::IEventHandler: the helper's socket is readable.
  void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;

  // EditorViewSide.
  void RequestHostResize(int width, int height) override;

 private:
  ~Vst3EditorView();
  void UnregisterSocket();

  Vst3Plugin& mPlugin;
  std::atomic<Steinberg::uint32> mRefCount{1};
  Steinberg::IPlugFrame* mFrame = nullptr;
  Steinberg::Linux::IRunLoop* mLoop = nullptr;  // while the socket is registered
  bool mAttached = false;
};

}  // namespace tarn::vst3
