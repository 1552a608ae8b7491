#include "platform/OwnModule.h"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace tarn::platform {

namespace {

// The loader's entry for the file that holds this code; null when unknown.
// The program's own entry has no name.
link_map* OwnModuleEntry() {
  Dl_info info{};
  link_map* module = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnModuleEntry), &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) ==
      0) {
    return nullptr;
  }
  return module;
}

bool IsProgram(const link_map& module) { return module.l_name == nullptr || module.l_name[0] == '\0'; }

}  // namespace

std::filesystem::path OwnModulePath() {
  const link_map* module = OwnModuleEntry();
  if (module == nullptr) return {};
  // dladdr would give the program the name it was started by, which may be
  // relative to another folder.
  std::error_code error;
  std::filesystem::path path = std::filesystem::canonical(IsProgram(*module) ? "/proc/self/exe" : module->l_name, error);
  return error ? std::filesystem::path() : path;
}

void KeepOwnModuleLoaded() {
  const link_map* module = OwnModuleEntry();
  if (module == nullptr || IsProgram(*module)) return;
  // Already loaded: only marked never to be unloaded (the reference taken
  // is never given back either).
  ::dlopen(module->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace tarn::platform
