#include "tools/factory/measure/AudioFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/base/FileIo.h"

namespace tarn::factory {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool ReadRenderedWav(const std::filesystem::path& path, StereoBuffer& audio, int& sampleRate, std::string& error) {
  audio = StereoBuffer{};
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, error)) return false;
  const uint8_t* h = bytes.data();
  if (bytes.size() < 44 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 ||
      std::memcmp(h + 36, "data", 4) != 0) {
    error = PathToUtf8(path) + ": not a WAV file of the render tool";
    return false;
  }
  if (Le16(h + 20) != 3 || Le16(h + 22) != 2 || Le16(h + 34) != 32) {
    error = PathToUtf8(path) + ": not 32-bit float stereo";
    return false;
  }
  const std::size_t frames = std::min<std::size_t>(Le32(h + 40), bytes.size() - 44) / 8;
  sampleRate = static_cast<int>(Le32(h + 24));
  audio.left.resize(frames);
  audio.right.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    float l = 0.0f;
    float r = 0.0f;
    std::memcpy(&l, h + 44 + 8 * i, 4);
    std::memcpy(&r, h + 48 + 8 * i, 4);
    audio.left[i] = l;
    audio.right[i] = r;
  }
  return true;
}

}  // namespace tarn::factory
