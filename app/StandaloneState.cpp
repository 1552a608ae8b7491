/*
 * Frames the plug-in's state chunk behind a checked header and paces its writes. mWritten is what
 * the file holds, or the state at start. Tick and Save write only a state that differs from it,
 * and mWritten moves only on a successful write. mKeepOff, set when a refused file cannot be set
 * aside, stops every write.
 */
#include "app/StandaloneState.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <system_error>

#include "core/base/FileAside.h"
#include "core/base/FileIo.h"
#include "core/base/Log.h"
#include "core/plugin/Tarnwick.h"

namespace tarn::app {

namespace fs = std::filesystem;

namespace {

constexpr std::array<uint8_t, 4> kMagic = {'T', 'W', 'S', 'T'};
constexpr uint32_t kFormat = 1;
constexpr std::size_t kHeaderBytes = 16;

// Little-endian, low byte first: 0x00000001 appends 01 00 00 00.
void AppendUint32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t ReadUint32(const std::vector<uint8_t>& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // One bit per step: 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so
    // the polynomial is XORed in only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<uint8_t> StandaloneStateFileBytes(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> bytes(kMagic.begin(), kMagic.end());
  bytes.reserve(kHeaderBytes + chunk.size());
  AppendUint32(bytes, kFormat);
  AppendUint32(bytes, static_cast<uint32_t>(chunk.size()));
  AppendUint32(bytes, Crc32(chunk.data(), chunk.size()));
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  return bytes;
}

bool StandaloneStateChunk(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& chunk, std::string& why) {
  // The size is checked before anything is read, so the reads at offsets 4, 8 and 12 stay inside
  // the vector and the subtraction below cannot wrap.
  if (bytes.size() < kHeaderBytes || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
    why = "not a saved state";
    return false;
  }
  const uint32_t format = ReadUint32(bytes, 4);
  if (format != kFormat) {
    why = "saved in format " + std::to_string(format) + ", which this version does not read";
    return false;
  }
  const std::size_t length = ReadUint32(bytes, 8);
  if (length != bytes.size() - kHeaderBytes) {
    // Example: a 20-byte file whose header claims 10 bytes has only 4 after the header, so it is
    // cut short; one claiming 2 is longer than its header says.
    why = length > bytes.size() - kHeaderBytes ? "cut short" : "longer than its header says";
    return false;
  }
  if (ReadUint32(bytes, 12) != Crc32(bytes.data() + kHeaderBytes, length)) {
    why = "its checksum does not match";
    return false;
  }
  chunk.assign(bytes.begin() + kHeaderBytes, bytes.end());
  return true;
}

StandaloneState::StandaloneState(Tarnwick& plug, fs::path file) : mPlug(plug), mFile(std::move(file)) {}

void StandaloneState::Restore() {
  std::error_code ec;
  // Only a missing file counts as no state; any other status, failing ones included, goes through
  // ReadChunk, so an unusable file is set aside.
  if (fs::status(mFile, ec).type() == fs::file_type::not_found) {
    Log("StandaloneState: no saved state at %s", PathToUtf8(mFile).c_str());
  } else {
    std::vector<uint8_t> chunk;
    std::string why = ReadChunk(chunk);
    if (why.empty() && mPlug.RestoreStandaloneState(chunk) < 0) why = "the instrument refused the state it holds";
    if (why.empty()) {
      Log("StandaloneState: restored %zu bytes from %s", chunk.size(), PathToUtf8(mFile).c_str());
      // The file holds exactly this chunk, so Tick writes again only after the state moved away
      // from it.
      mWritten = std::move(chunk);
      return;
    }
    SetAside(why);
  }
  // Nothing is written until the state differs from the one it starts with.
  mPlug.SaveStateQuietly(mWritten);
}

std::string StandaloneState::ReadChunk(std::vector<uint8_t>& chunk) const {
  std::error_code ec;
  const fs::file_status status = fs::status(mFile, ec);
  // A directory or other non-file is refused too; ec, set when status itself failed, gives the
  // more precise reason.
  if (!fs::is_regular_file(status)) return ec ? ec.message() : "not a file";
  const std::uintmax_t size = fs::file_size(mFile, ec);
  if (ec) return ec.message();
  if (size > kMaxFileBytes) return "larger than a saved state can be";
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadFileBytes(mFile, bytes, why) || !StandaloneStateChunk(bytes, chunk, why)) return why;
  return {};
}

void StandaloneState::SetAside(const std::string& why) {
  // Named for the user (the window shows it) as the reader's messages are.
  mRefused.emplace(mFile, PathToUtf8(mFile) + " cannot be used (" + why + ")");
  if (!mRefused->SetAside()) {
    // Whatever it holds is kept: nothing is written over it in this run.
    mKeepOff = true;
    Log("StandaloneState: %s cannot be used (%s) nor set aside (%s); the state is not saved in this run",
        PathToUtf8(mFile).c_str(), why.c_str(), mRefused->AsideError().c_str());
    return;
  }
  Log("StandaloneState: %s cannot be used (%s); set aside as %s, starting without it", PathToUtf8(mFile).c_str(),
      why.c_str(), PathToUtf8(mRefused->Aside()).c_str());
}

void StandaloneState::Tick(int64_t nowMs) {
  if (mKeepOff || nowMs < mNextLookMs) return;
  mNextLookMs = nowMs + kLookEveryMs;
  std::vector<uint8_t> chunk;
  try {
    // A state that is not taken leaves mLastSeen and the pending time as they were.
    if (!mPlug.SaveStateQuietly(chunk)) return;
  } catch (const std::exception& failure) {
    Log("StandaloneState: the state could not be taken (%s)", failure.what());
    return;
  }
  if (chunk == mWritten) {
    mUnsavedSinceMs = -1;
  } else {
    if (mUnsavedSinceMs < 0) mUnsavedSinceMs = nowMs;
    // Example: a change first seen at 5000 ms is written at 6000 ms if the state then equals the
    // 5000 ms one; if it changes at every look, the 10 s limit writes it at 15000 ms. A failed
    // write puts the next look 10 s later.
    const bool calm = chunk == mLastSeen;
    if (calm || nowMs - mUnsavedSinceMs >= kLongestWaitMs) {
      if (Write(chunk)) {
        mUnsavedSinceMs = -1;
      } else {
        mNextLookMs = nowMs + kLongestWaitMs;
      }
    }
  }
  // Kept after writes and failures alike, so the next look compares against this one.
  mLastSeen = std::move(chunk);
}

void StandaloneState::Save() {
  if (mKeepOff) return;
  // Runs on the way out, where nothing may throw.
  try {
    std::vector<uint8_t> chunk;
    if (!mPlug.SerializeState(chunk)) {
      Log("StandaloneState: the state could not be taken for saving");
      return;
    }
    // Write logs its own failure; on the way out there is no retry.
    if (chunk != mWritten) Write(chunk);
  } catch (const std::exception& failure) {
    Log("StandaloneState: the state could not be saved (%s)", failure.what());
  }
}

bool StandaloneState::Write(const std::vector<uint8_t>& chunk) {
  const std::vector<uint8_t> bytes = StandaloneStateFileBytes(chunk);
  std::string error;
  if (!WriteFileAtomically(mFile, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)) {
    // A disk that stays full is told once, not at every retry.
    if (error != mLastError) Log("StandaloneState: save failed (%s)", error.c_str());
    mLastError = error;
    return false;
  }
  mLastError.clear();
  // mWritten moves only here, so a failed write leaves the change pending for the next look.
  mWritten = chunk;
  Log("StandaloneState: saved %zu bytes to %s", chunk.size(), PathToUtf8(mFile).c_str());
  return true;
}

}  // namespace tarn::app
