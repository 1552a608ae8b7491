#pragma once
// The module's plug-in factory: one class, the instrument, created through
// CreatePluginInstance.

#include <atomic>

#include "vst3/Vst3Sdk.h"

namespace tarn::vst3 {

// Builds one plug-in object for a host and returns its IAudioProcessor
// interface (one reference), or null when no object could be made. The
// context is not used.
Steinberg::FUnknown* CreatePluginInstance(void* context);

class Vst3Factory final : public Steinberg::IPluginFactory3 {
 public:
  Vst3Factory() = default;
  virtual ~Vst3Factory() = default;

  // FUnknown.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPluginFactory, IPluginFactory2, IPluginFactory3.
  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  Steinberg::int32 PLUGIN_API countClasses() override;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                               void** obj) override;
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

 private:
  // The module keeps the factory for its whole life (the last release does
  // not free it); the count starts with the reference of the first
  // GetPluginFactory.
  std::atomic<Steinberg::uint32> mRefCount{1};
};

}  // namespace tarn::vst3
