#pragma once
// A picture of the window as a PNG file: 8-bit RGBA, opaque, encoded in
// memory and written whole (an existing file is replaced).

#include <filesystem>
#include <string>

#include "platform/WebView.h"

namespace tarn::app {

// False, with error in words, when the image is empty, cannot be encoded or
// the file cannot be written (a missing folder is not created).
bool WritePngFile(const platform::RgbaImage& image, const std::filesystem::path& path, std::string& error);

}  // namespace tarn::app
