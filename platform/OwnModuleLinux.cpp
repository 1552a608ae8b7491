#include "platform/OwnModule.h"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace tarn::platform {

std::filesystem::path OwnModulePath() {
  Dl_info info{};
  link_map* module = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnModulePath), &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
      module == nullptr) {
    return {};
  }
  // The program's own entry has no name (dladdr would give the name it was
  // started by, which may be relative to another folder).
  const bool program = module->l_name == nullptr || module->l_name[0] == '\0';
  std::error_code error;
  std::filesystem::path path = std::filesystem::canonical(program ? "/proc/self/exe" : module->l_name, error);
  return error ? std::filesystem::path() : path;
}

}  // namespace tarn::platform
