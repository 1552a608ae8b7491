#include "vst3/Vst3Factory.h"

#include <cstring>

#include "core/base/GuardedEntry.h"
#include "vst3/Vst3ClassInfo.h"
#include "vst3/Vst3Plugin.h"

namespace tarn::vst3 {

using namespace Steinberg;

FUnknown* CreatePluginInstance(void* /*context*/) {
  // MakePlug serialises every creation in the module (one lock, made on
  // first use) and allocates the whole instrument at once.
  std::unique_ptr<Tarnwick> plug = MakePlug(InstanceInfo{});
  if (plug == nullptr) return nullptr;
  auto* plugin = new (std::nothrow) Vst3Plugin(std::move(plug));
  if (plugin == nullptr) return nullptr;
  return static_cast<Vst::IAudioProcessor*>(plugin);
}

tresult PLUGIN_API Vst3Factory::queryInterface(const TUID interfaceId, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid) || FUnknownPrivate::iidEqual(interfaceId, IPluginFactory::iid) ||
      FUnknownPrivate::iidEqual(interfaceId, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(interfaceId, IPluginFactory3::iid)) {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API Vst3Factory::addRef() { return ++mRefCount; }

uint32 PLUGIN_API Vst3Factory::release() {
  // The object itself lives as long as the module; the count only stops at 0.
  uint32 count = mRefCount.load();
  while (count > 0 && !mRefCount.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? count - 1 : 0;
}

tresult PLUGIN_API Vst3Factory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  FillFactoryInfo(*info);
  return kResultOk;
}

int32 PLUGIN_API Vst3Factory::countClasses() { return 1; }

tresult PLUGIN_API Vst3Factory::getClassInfo(int32 index, PClassInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  if (index != 0) return kInvalidArgument;
  FillClassInfo(*info);
  return kResultOk;
}

tresult PLUGIN_API Vst3Factory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (info == nullptr) return kInvalidArgument;
  if (index != 0) return kInvalidArgument;
  FillClassInfo2(*info);
  return kResultOk;
}

tresult PLUGIN_API Vst3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (info == nullptr) return kInvalidArgument;
  if (index != 0) return kInvalidArgument;
  FillClassInfoW(*info);
  return kResultOk;
}

tresult PLUGIN_API Vst3Factory::createInstance(FIDString cid, FIDString interfaceId, void** obj) try {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || interfaceId == nullptr) return kInvalidArgument;
  if (std::memcmp(cid, TarnwickClassId().data(), 16) != 0) return kNoInterface;
  FUnknown* instance = CreatePluginInstance(nullptr);
  if (instance == nullptr) return kOutOfMemory;
  // The host's reference comes from queryInterface; the creation's own
  // reference is given back, which frees the object when it has no such
  // interface.
  const tresult result = instance->queryInterface(interfaceId, obj);
  instance->release();
  return result;
} catch (...) {
  ReportEscapedException("Vst3: createInstance");
  return kInternalError;
}

tresult PLUGIN_API Vst3Factory::setHostContext(FUnknown* /*context*/) { return kResultOk; }

}  // namespace tarn::vst3
