/*
 * Helpers over the Performance record: micro-tuning tables, program tables, part-source text
 * fields, system setup by SYS number, and the link between pan and output assign. Each micro-tune
 * table carries a valid flag. Reading an invalid table gives -1, and the first entry written to
 * one fills the whole table with its default first, so a table is never half filled. Pitches are
 * note × 64 + fine throughout.
 */
#include "patch/Performance.h"

#include <algorithm>
#include <cstring>

#include "patch/Utf8.h"

namespace tarn {

namespace {

constexpr int kMicroTuneFineSteps = 64;
constexpr int kLowestChipNote = 13;
constexpr int kHighestChipNote = 108;
constexpr int kMiddleC = 60;

// Kind 0 has 12 entries and any other kind 128; callers check the kind first.
int TableSize(int kind) { return kind == 0 ? kMicroTuneOctaveSize : kMicroTuneFullSize; }

// The text ends at the first zero; an array without a zero is returned whole. Example: "abc\0\0"
// gives "abc".
std::string_view ZeroTerminated(const char* data, size_t size) {
  const void* zero = std::memchr(data, 0, size);
  return {data, zero == nullptr ? size : static_cast<size_t>(static_cast<const char*>(zero) - data)};
}

}  // namespace

void ResetMicroTuneTable(MicroTuneTables& tables, int kind) {
  if (kind == 0) {
    // Equal temperament starting at middle C: 3840..4544.
    for (int i = 0; i < kMicroTuneOctaveSize; ++i) {
      tables.microTuneOctave[i] = static_cast<int16_t>((kMiddleC + i) * kMicroTuneFineSteps);
    }
    tables.octaveValid = true;
  } else if (kind == 1) {
    // The chip plays notes 13..108 only; notes outside repeat the nearest one.
    for (int k = 0; k < kMicroTuneFullSize; ++k) {
      // Example: k 0 clamps to 13 and gives 832 (the lowest pitch), and k 127 clamps to 108 and
      // gives 6912.
      tables.microTuneFull[k] =
          static_cast<int16_t>(std::clamp(k, kLowestChipNote, kHighestChipNote) * kMicroTuneFineSteps);
    }
    tables.fullValid = true;
  }
}

bool SetMicroTuneEntry(MicroTuneTables& tables, int kind, int index, int value) {
  if (kind != 0 && kind != 1) return false;
  if (value < kMinMicroTunePitch || value > kMaxMicroTunePitch) return false;
  // All checks run before any change, so a refused call leaves an invalid table invalid.
  if (index < 0 || index >= TableSize(kind)) return false;
  // One edited entry in a table that held nothing yields a complete table.
  if (!MicroTuneTableValid(tables, kind)) ResetMicroTuneTable(tables, kind);
  auto& entry = kind == 0 ? tables.microTuneOctave[index] : tables.microTuneFull[index];
  entry = static_cast<int16_t>(value);
  return true;
}

bool MicroTuneTableValid(const MicroTuneTables& tables, int kind) {
  if (kind == 0) return tables.octaveValid;
  if (kind == 1) return tables.fullValid;
  return false;
}

int MicroTuneTableValue(const MicroTuneTables& tables, int kind, int index) {
  // -1 cannot be a pitch, because valid pitches are 832..6975.
  if (!MicroTuneTableValid(tables, kind)) return -1;
  if (index < 0 || index >= TableSize(kind)) return -1;
  return kind == 0 ? tables.microTuneOctave[index] : tables.microTuneFull[index];
}

bool MicroTuneTableAvailable(const MicroTuneTables& tables, int tableSelect) {
  // Selects 2..12 always pass. 0 and 1 need a valid user table, and any other number falls through
  // to a false result.
  if (tableSelect >= 2 && tableSelect <= kMaxMicroTuneTable) return true;
  return MicroTuneTableValid(tables, tableSelect);
}

void IdentityProgramTable(std::array<uint8_t, kProgramTableSize>& out) { out = MakeIdentityProgramTable(); }

void ProgramTableToInts(const ProgramChangeTable& table, std::array<int, kProgramTableSize>& out) {
  // An entry that is not set gives -1, whatever value it stores.
  for (int i = 0; i < kProgramTableSize; ++i) out[i] = table.set[i] ? table.values[i] : -1;
}

bool SetPartSourcePath(std::array<char, kPartSourcePathSize>& path, std::string_view text) {
  // The 223-byte limit always leaves a trailing zero for PartSourcePath to find. fill(0) clears
  // what a longer old path left behind.
  if (text.size() > kPartSourcePathSize - 1) return false;
  path.fill(0);
  std::memcpy(path.data(), text.data(), text.size());
  return true;
}

std::string_view PartSourcePath(const PartSource& source) {
  return ZeroTerminated(source.path.data(), source.path.size());
}

void SetPartSourceHardwareName(PartSource& source, std::string_view text) {
  CopyUtf8ToField(text, source.hardwareName.data(), source.hardwareName.size());
}

std::string_view PartSourceHardwareName(const PartSource& source) {
  return ZeroTerminated(source.hardwareName.data(), source.hardwareName.size());
}

bool SetSystemSetupField(SystemSetup& setup, int parameter, int value) {
  switch (parameter) {
    case 1:
      // 16 (omni) is accepted as well as channels 0..15.
      if (value < 0 || value > kOmniReceiveChannel) return false;
      setup.receiveChannel = value;
      return true;
    case 3:
      if (value < 0 || value > 2) return false;
      setup.programChangeMode = value;
      return true;
    case 7:
      if (value != 0 && value != 1) return false;
      setup.exclusive = value == 1;
      return true;
    case 8:
      if (value != 0 && value != 1) return false;
      setup.memoryProtect = value == 1;
      return true;
    default:
      return false;
  }
}

int PanToOutputAssign(int pan) {
  // Example: -60 gives 1 (left), 49 gives 3 (both), and 50 gives 2 (right).
  pan = std::clamp(pan, -100, 100);
  if (pan <= -50) return 1;
  if (pan >= 50) return 2;
  return 3;
}

int OutputAssignToPan(int outputAssign) {
  // Any value other than 1 or 2, including 0 (off) and 3 (both), gives centre.
  if (outputAssign == 1) return -100;
  if (outputAssign == 2) return 100;
  return 0;
}

int EffectivePartPan(const Performance& performance, int part) {
  if (part < 0 || part >= kPerformancePartCount) return 0;
  const int pan = std::clamp<int>(performance.pan[part], -100, 100);
  const int outputAssign = performance.common.parts[part].outputAssign;
  // Example: pan -80 with assign 2 maps to side 1, which differs, so 100 is shown. Pan 30 with
  // assign 3 matches, so 30 is shown. Assign 0 always keeps the stored pan.
  if (outputAssign != 0 && outputAssign != PanToOutputAssign(pan)) return OutputAssignToPan(outputAssign);
  return pan;
}

}  // namespace tarn
