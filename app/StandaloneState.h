#pragma once
// The instrument's state across runs of the standalone, kept the way a host
// keeps a plug-in's with its project: the host state chunk, in
// "standalone-state.bin" in the application-data folder. The file is the
// chunk behind a header of 16 bytes, each number little-endian: "TWST",
// the format (1), the chunk's length and its CRC-32, so that a damaged file
// is told from a whole one.
//
// Restored once at start. Written through the safe writer when the program
// quits and, while it runs, after the state changed and then stayed the same
// for a look (a second), or at the latest ten seconds after the first change
// not written, so that a crash loses little. A file that cannot be used is
// set aside as "standalone-state.damaged.bin" ("-2", "-3" when taken) with
// a log line, and the program starts as it would without one (when even the
// setting aside fails, nothing is written over the file in that run). UI
// thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/FileAside.h"

namespace tarn {
class Tarnwick;
}

namespace tarn::app {

inline constexpr const char* kStandaloneStateFile = "standalone-state.bin";

// The file's bytes for a chunk, and the chunk of a file's bytes (false, with
// the reason, when the header does not hold).
std::vector<uint8_t> StandaloneStateFileBytes(const std::vector<uint8_t>& chunk);
bool StandaloneStateChunk(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& chunk, std::string& why);
// CRC-32 (the reflected 0xEDB88320 polynomial of zip and PNG).
uint32_t Crc32(const uint8_t* data, std::size_t size);

class StandaloneState {
 public:
  static constexpr int64_t kLookEveryMs = 1000;
  static constexpr int64_t kLongestWaitMs = 10000;
  // Larger files are not read: the chunk is some tens of kilobytes.
  static constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

  StandaloneState(Tarnwick& plug, std::filesystem::path file);

  // Start: the saved state into the plug-in, when there is a usable one.
  void Restore();
  // Idle tick: looks for a change every kLookEveryMs and writes it at the
  // pace above.
  void Tick(int64_t nowMs);
  // Quit: writes the state unless the file already holds it.
  void Save();

  const std::filesystem::path& File() const { return mFile; }
  // The file Restore could not use, and what became of it; none when it
  // used it or there was none.
  const std::optional<RefusedFile>& Refused() const { return mRefused; }

 private:
  // The chunk the file holds; else why it cannot be used.
  std::string ReadChunk(std::vector<uint8_t>& chunk) const;
  void SetAside(const std::string& why);
  bool Write(const std::vector<uint8_t>& chunk);

  Tarnwick& mPlug;
  std::filesystem::path mFile;
  std::vector<uint8_t> mWritten;   // what the file holds (or the state at start)
  std::vector<uint8_t> mLastSeen;  // the state at the previous look
  int64_t mNextLookMs = 0;
  int64_t mUnsavedSinceMs = -1;    // the look that first saw a change not written; -1 none
  std::string mLastError;          // of the last failed write
  bool mKeepOff = false;           // a damaged file could not be set aside
  std::optional<RefusedFile> mRefused;
};

}  // namespace tarn::app
