#pragma once
// Reading back what the render tool writes: a 32-bit float stereo WAV file
// with the plain 44-byte header.

#include <filesystem>
#include <string>

#include "core/plugin/WavFile.h"

namespace tarn::factory {

// False with a message when the file is missing, short, or not 32-bit float
// stereo; the audio is then left empty.
bool ReadRenderedWav(const std::filesystem::path& path, StereoBuffer& audio, int& sampleRate, std::string& error);

}  // namespace tarn::factory
