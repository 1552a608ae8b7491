#include "tools/factory/measure/AudioFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/FileIo.h"

namespace tarn::factory {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool ReadRenderedWav(const std::filesystem::path& path, StereoBuffer& audio, int& sampleRate, std::string& error) {
  // Emptied, not freed: a caller that reads render after render into one
  // buffer reuses its memory, where fresh pages for each long render cost
  // more than reading it.
  audio.left.clear();
  audio.right.clear();
  const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) {
    error = "Failed to open file: " + PathToUtf8(path);
    return false;
  }
  uint8_t h[44];
  if (std::fread(h, 1, sizeof h, file.get()) != sizeof h || std::memcmp(h, "RIFF", 4) != 0 ||
      std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || std::memcmp(h + 36, "data", 4) != 0) {
    error = PathToUtf8(path) + ": not a WAV file of the render tool";
    return false;
  }
  if (Le16(h + 20) != 3 || Le16(h + 22) != 2 || Le16(h + 34) != 32) {
    error = PathToUtf8(path) + ": not 32-bit float stereo";
    return false;
  }
  sampleRate = static_cast<int>(Le32(h + 24));
  // Frames as the header says, or fewer when the file is shorter.
  const std::size_t frames = Le32(h + 40) / 8;
  audio.left.resize(frames);
  audio.right.resize(frames);
  std::vector<float> chunk(2 * 16384);
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t want = std::min(frames - done, chunk.size() / 2);
    const std::size_t got = std::fread(chunk.data(), 8, want, file.get());
    for (std::size_t i = 0; i < got; ++i) {
      audio.left[done + i] = chunk[2 * i];
      audio.right[done + i] = chunk[2 * i + 1];
    }
    done += got;
    if (got < want) break;
  }
  audio.left.resize(done);
  audio.right.resize(done);
  return true;
}

}  // namespace tarn::factory
