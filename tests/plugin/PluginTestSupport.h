#pragma once
// Helpers for driving the plug-in object through the headless host.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/plugin/HeadlessHost.h"
#include "platform/UserFolders.h"
#include "platform/fakes/FakeMidiStack.h"

namespace tarn::test {

// Per-user folders that point at a folder the test chose.
class FakeUserFolders final : public platform::UserFolders {
 public:
  explicit FakeUserFolders(std::filesystem::path folder) : mFolder(std::move(folder)) {}
  std::filesystem::path AppDataFolder() const override { return mFolder; }
  std::filesystem::path DocumentsFolder() const override { return mFolder / "documents"; }
  std::filesystem::path LocalAppDataFolder() const override { return mFolder / "localdata"; }

 private:
  std::filesystem::path mFolder;
};

inline const FakeUserFolders& TestFolders() {
  static const FakeUserFolders folders(std::filesystem::temp_directory_path() / "tarnwick-plugin-tests");
  return folders;
}

// What a plug-in made for tests is given: the test folders and a fixed MIDI
// stack (asking the machine's would connect to its JACK server).
inline InstanceInfo TestInstanceInfo() {
  static const platform::FakeMidiStack stack;
  InstanceInfo info;
  info.userFolders = &TestFolders();
  info.midiStack = &stack;
  return info;
}

// A host with a plug-in made for tests, reset at rate and block size.
inline std::unique_ptr<HeadlessHost> MakeHost(double rate = 48000.0, int block = 512) {
  auto host = std::make_unique<HeadlessHost>(TestInstanceInfo());
  host->Reset(rate, block);
  return host;
}

// First frame whose magnitude exceeds threshold on either channel; -1 none.
inline long FirstSound(const StereoBuffer& audio, double threshold = 1e-9) {
  for (std::size_t i = 0; i < audio.Frames(); ++i) {
    if (std::fabs(audio.left[i]) > threshold || std::fabs(audio.right[i]) > threshold) return static_cast<long>(i);
  }
  return -1;
}

inline double Peak(const StereoBuffer& audio, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  double peak = 0.0;
  const double* left = audio.left.data();
  const double* right = audio.right.data();
  const std::size_t end = std::min(to, audio.Frames());
  for (std::size_t i = from; i < end; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  return peak;
}

inline bool AllFinite(const StereoBuffer& audio) {
  for (std::size_t i = 0; i < audio.Frames(); ++i) {
    if (!std::isfinite(audio.left[i]) || !std::isfinite(audio.right[i])) return false;
  }
  return true;
}

}  // namespace tarn::test
