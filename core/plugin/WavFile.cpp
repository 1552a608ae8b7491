#include "core/plugin/WavFile.h"

#include <cstdint>
#include <cstring>

#include "core/base/FileIo.h"

namespace tarn {

namespace {

void Put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void Put16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void PutFloat(std::string& out, double sample) {
  const float value = static_cast<float>(sample);
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Put32(out, bits);
}

}  // namespace

std::string EncodeWavFloat32(const StereoBuffer& audio, int sampleRate) {
  constexpr uint16_t kChannels = 2;
  constexpr uint16_t kBytesPerSample = 4;
  const auto frames = static_cast<uint32_t>(audio.Frames());
  const uint32_t dataBytes = frames * kChannels * kBytesPerSample;
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  Put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 3);  // IEEE float
  Put16(out, kChannels);
  Put32(out, static_cast<uint32_t>(sampleRate));
  Put32(out, static_cast<uint32_t>(sampleRate) * kChannels * kBytesPerSample);
  Put16(out, kChannels * kBytesPerSample);
  Put16(out, 8 * kBytesPerSample);
  out += "data";
  Put32(out, dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    PutFloat(out, audio.left[i]);
    PutFloat(out, audio.right[i]);
  }
  return out;
}

bool WriteWavFile(const std::filesystem::path& path, const StereoBuffer& audio, int sampleRate, std::string& error) {
  return WriteFileAtomically(path, EncodeWavFloat32(audio, sampleRate), error);
}

}  // namespace tarn
