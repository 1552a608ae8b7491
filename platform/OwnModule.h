#pragma once
// Where the running code lies: the program, or the plug-in library a host
// loaded, so that files travelling with it (the editor helper, the manual)
// are found wherever it was installed or built.

#include <filesystem>

namespace tarn::platform {

// The file of the program or shared library that holds this code (without
// symbolic links); empty when it cannot be had.
std::filesystem::path OwnModulePath();

// Keeps the shared library that holds this code mapped for the rest of the
// process, also once its host lets go of it: for code of ours that others
// may still call (a function handed to a library the whole process shares).
// Nothing for the program itself.
void KeepOwnModuleLoaded();

}  // namespace tarn::platform
