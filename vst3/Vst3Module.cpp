// The module's exported entry points: the factory and the load counting
// that a Linux VST3 host calls around it.
#include <atomic>
#include <mutex>

#include "vst3/Vst3Factory.h"
#include "vst3/Vst3Module.h"

namespace tarn::vst3 {
namespace {

std::mutex gModuleMutex;
int gModuleUsers = 0;
void* gModuleHandle = nullptr;

}  // namespace

void* ModuleHandle() {
  const std::lock_guard<std::mutex> lock(gModuleMutex);
  return gModuleHandle;
}

}  // namespace tarn::vst3

extern "C" {

// The first call creates the factory; every later call adds a reference to
// the same one. A host calls this when it loads the module, before anything
// else.
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
  static std::atomic<bool> handedOut{false};
  static tarn::vst3::Vst3Factory factory;
  if (handedOut.exchange(true)) factory.addRef();
  return &factory;
}

// Counts the module's users; the first hands over the module handle.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle) {
  const std::lock_guard<std::mutex> lock(tarn::vst3::gModuleMutex);
  if (tarn::vst3::gModuleUsers++ == 0) tarn::vst3::gModuleHandle = sharedLibraryHandle;
  return true;
}

// Fails when called more often than ModuleEntry; the last release has
// nothing else to do.
SMTG_EXPORT_SYMBOL bool ModuleExit() {
  const std::lock_guard<std::mutex> lock(tarn::vst3::gModuleMutex);
  if (tarn::vst3::gModuleUsers <= 0) return false;
  --tarn::vst3::gModuleUsers;
  return true;
}

}  // extern "C"
