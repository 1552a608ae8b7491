#pragma once
// Where the running code lies: the program, or the plug-in library a host
// loaded, so that files travelling with it (the editor helper, the manual)
// are found wherever it was installed or built.

#include <filesystem>

namespace tarn::platform {

// The file of the program or shared library that holds this code (without
// symbolic links); empty when it cannot be had.
std::filesystem::path OwnModulePath();

}  // namespace tarn::platform
