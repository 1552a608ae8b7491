#pragma once
// Where the manual button looks for the manual PDF, wherever the program or
// the plug-in was built or installed.

#include <filesystem>
#include <vector>

namespace tarn::editor {

// In order, each once: the folder of the program (or plug-in library) at
// modulePath, the VST3 bundle's "Contents/Resources" beside it, the
// "share/Tarnwick" of the prefix it lies in, the build tree's "manual"
// (the program run from the build folder), the "share/Tarnwick" of the
// prefix the build installs into, and the system's share folders. An empty
// modulePath leaves out the first four.
std::vector<std::filesystem::path> ManualFolders(const std::filesystem::path& modulePath,
                                                 const std::filesystem::path& installPrefix);

}  // namespace tarn::editor
