#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/FileIo.h"

namespace tarn {

// Stereo audio as two channels of doubles.
struct StereoBuffer {
  std::vector<double> left;
  std::vector<double> right;
  std::size_t Frames() const { return left.size(); }
};

// A WAV file's sizes are 32-bit: the RIFF size (36 + 8 bytes a frame) must
// fit, which allows 536,870,907 stereo 32-bit frames (3 h 6 min at 48 kHz).
inline constexpr int64_t kMaxWavFrames = (int64_t{0xFFFFFFFF} - 36) / 8;

// The 44-byte header of a 32-bit float stereo WAV file of frames frames;
// frames is 0..kMaxWavFrames.
std::string WavHeaderFloat32(int64_t frames, int sampleRate);

// The bytes of a WAV file holding the buffer as 32-bit float stereo.
std::string EncodeWavFloat32(const StereoBuffer& audio, int sampleRate);

// A 32-bit float stereo WAV file written block by block, so that a long
// render never needs its whole output in memory. The length is given up
// front; the file replaces the target only when Commit finds every frame
// written.
class WavFileWriter {
 public:
  // False with a message when frames is more than a WAV file holds.
  bool Open(const std::filesystem::path& path, int64_t frames, int sampleRate, std::string& error);
  bool WriteFrames(const double* left, const double* right, int count, std::string& error);
  bool Commit(std::string& error);

 private:
  AtomicFileWriter mFile;
  std::filesystem::path mPath;
  int64_t mFrames = 0;
  int64_t mWritten = 0;
  std::string mBlock;
};

// Writes the buffer as a 32-bit float stereo WAV file (written whole to a
// temporary file and renamed into place); false with a message on failure.
bool WriteWavFile(const std::filesystem::path& path, const StereoBuffer& audio, int sampleRate, std::string& error);

}  // namespace tarn
