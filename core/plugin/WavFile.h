#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarn {

// Stereo audio as two channels of doubles.
struct StereoBuffer {
  std::vector<double> left;
  std::vector<double> right;
  std::size_t Frames() const { return left.size(); }
};

// The bytes of a WAV file holding the buffer as 32-bit float stereo.
std::string EncodeWavFloat32(const StereoBuffer& audio, int sampleRate);

// Writes the buffer as a 32-bit float stereo WAV file (written whole to a
// temporary file and renamed into place); false with a message on failure.
bool WriteWavFile(const std::filesystem::path& path, const StereoBuffer& audio, int sampleRate, std::string& error);

}  // namespace tarn
