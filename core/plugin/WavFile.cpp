/*
 * Encodes stereo doubles as little-endian 32-bit float WAV, with the left sample before the right
 * in each frame. WavFileWriter needs Open, then any number of WriteFrames calls, then Commit. The
 * frame count fixed at Open goes into the header, and Commit fails unless exactly that many frames
 * were written.
 */
#include "core/plugin/WavFile.h"

#include <cstring>

namespace tarn {

namespace {

constexpr uint16_t kChannels = 2;
constexpr uint16_t kBytesPerSample = 4;

// Least significant byte first: 16 gives the bytes 10 00 00 00.
void Put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void Put16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// The double is narrowed to float, and its bit pattern is copied with memcpy rather than cast.
void PutFloat(std::string& out, double sample) {
  const float value = static_cast<float>(sample);
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Put32(out, bits);
}

void PutFrames(std::string& out, const double* left, const double* right, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    PutFloat(out, left[i]);
    PutFloat(out, right[i]);
  }
}

}  // namespace

std::string WavHeaderFloat32(int64_t frames, int sampleRate) {
  // For example, 48000 frames give 48000 * 2 * 4 = 384000 data bytes. The RIFF size adds 36 for
  // "WAVE", the fmt chunk and the data chunk's header.
  const auto dataBytes = static_cast<uint32_t>(frames * kChannels * kBytesPerSample);
  std::string out;
  out += "RIFF";
  Put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 3);  // IEEE float
  Put16(out, kChannels);
  Put32(out, static_cast<uint32_t>(sampleRate));
  // Bytes per second: 48000 Hz gives 384000.
  Put32(out, static_cast<uint32_t>(sampleRate) * kChannels * kBytesPerSample);
  Put16(out, kChannels * kBytesPerSample);
  Put16(out, 8 * kBytesPerSample);
  out += "data";
  Put32(out, dataBytes);
  return out;
}

std::string EncodeWavFloat32(const StereoBuffer& audio, int sampleRate) {
  std::string out = WavHeaderFloat32(static_cast<int64_t>(audio.Frames()), sampleRate);
  out.reserve(out.size() + audio.Frames() * kChannels * kBytesPerSample);
  PutFrames(out, audio.left.data(), audio.right.data(), audio.Frames());
  return out;
}

bool WavFileWriter::Open(const std::filesystem::path& path, int64_t frames, int sampleRate, std::string& error) {
  mPath = path;
  mFrames = frames;
  mWritten = 0;
  // The path and frame count are stored before this check, so later messages name the file.
  if (frames < 0 || frames > kMaxWavFrames) {
    error = "Failed to write file: " + PathToUtf8(path) + " (" + std::to_string(frames) +
            " frames are more than a WAV file holds, at most " + std::to_string(kMaxWavFrames) + ")";
    return false;
  }
  return mFile.Open(path, error) && mFile.Write(WavHeaderFloat32(frames, sampleRate), error);
}

bool WavFileWriter::WriteFrames(const double* left, const double* right, int count, std::string& error) {
  // Checked before encoding, so an overrun writes nothing and leaves the count unchanged.
  if (count < 0 || mWritten + count > mFrames) {
    error = "Failed to write file: " + PathToUtf8(mPath) + " (more frames than the header gives)";
    return false;
  }
  mBlock.clear();
  PutFrames(mBlock, left, right, static_cast<std::size_t>(count));
  mWritten += count;
  return mFile.Write(mBlock, error);
}

bool WavFileWriter::Commit(std::string& error) {
  if (mWritten != mFrames) {
    error = "Failed to write file: " + PathToUtf8(mPath) + " (fewer frames than the header gives)";
    return false;
  }
  return mFile.Commit(error);
}

bool WriteWavFile(const std::filesystem::path& path, const StereoBuffer& audio, int sampleRate, std::string& error) {
  const auto frames = static_cast<int64_t>(audio.Frames());
  WavFileWriter writer;
  // An empty buffer skips WriteFrames, so a header-only file is committed.
  return writer.Open(path, frames, sampleRate, error) &&
         (frames == 0 || writer.WriteFrames(audio.left.data(), audio.right.data(), static_cast<int>(frames), error)) &&
         writer.Commit(error);
}

}  // namespace tarn
