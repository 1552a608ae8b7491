/*
 * Converts a performance's shared settings between the decoded record and the unit's two byte
 * layouts: the 110-byte PCED with one value per byte, and the 76-byte PMEM entry, which packs
 * several values into one byte. PMEM is never decoded directly. It is first spread into a PCED
 * image and then checked by DecodePced, and encoding runs the other way through EncodePced and
 * PackPmem, so both formats share one set of range checks. PerformanceCommonForHardware scales
 * part note counts down to the unit's voice limit, and PartVoicesAsBytes flattens the part voices
 * into bytes.
 */
#include "patch/Tx81zPerformancePacking.h"

#include <algorithm>
#include <array>

#include "patch/PerformanceValidation.h"
#include "patch/Tx81zBitFields.h"

namespace tarn {
namespace {

// Part blocks sit back to back: part p starts at 12 x p in PCED and at 8 x p in PMEM.
constexpr std::size_t kPcedPartSize = 12;
constexpr std::size_t kPmemPartSize = 8;
constexpr std::size_t kPcedCommonOffset = 96;
constexpr std::size_t kPmemCommonOffset = 64;

// Byte positions inside one PCED part block.
enum PcedPartByte : std::size_t {
  kPcedMaxNotes = 0,
  kPcedVoiceHigh = 1,
  kPcedVoiceLow = 2,
  kPcedReceiveChannel = 3,
  kPcedLowNote = 4,
  kPcedHighNote = 5,
  kPcedDetune = 6,
  kPcedNoteShift = 7,
  kPcedVolume = 8,
  kPcedOutputAssign = 9,
  kPcedLfoSelect = 10,
  kPcedMicroTune = 11,
};

enum PcedCommonByte : std::size_t {
  kPcedMicroTuneTable = 96,
  kPcedAssignMode = 97,
  kPcedEffectSelect = 98,
  kPcedMicroTuneKey = 99,
};

using Pced = std::array<std::uint8_t, kPcedSize>;

// Runs on values already read from 7-bit bytes, so only upper bounds are tested.
bool PartFieldsInRange(const PerformancePart& part) {
  return part.maxNotes <= kMaxPartNotes && part.receiveChannel <= kOmniReceiveChannel && part.lowNote <= 127 &&
         part.highNote <= 127 && part.detune <= 14 && part.noteShift <= 48 && part.volume <= 99 &&
         part.outputAssign <= 3 && part.lfoSelect <= 3;
}

void WritePced(const PerformanceCommon& common, std::uint8_t* out) {
  for (std::size_t p = 0; p < kPerformancePartCount; ++p) {
    const PerformancePart& part = common.parts[p];
    std::uint8_t* block = out + kPcedPartSize * p;
    block[kPcedMaxNotes] = part.maxNotes;
    // The voice number is split into value >> 7 and its low 7 bits, so voice 130 is written as 1
    // and 2.
    block[kPcedVoiceHigh] = static_cast<std::uint8_t>(part.voiceNumber >> 7);
    block[kPcedVoiceLow] = static_cast<std::uint8_t>(part.voiceNumber & 0x7F);
    block[kPcedReceiveChannel] = part.receiveChannel;
    block[kPcedLowNote] = part.lowNote;
    block[kPcedHighNote] = part.highNote;
    block[kPcedDetune] = part.detune;
    block[kPcedNoteShift] = part.noteShift;
    block[kPcedVolume] = part.volume;
    block[kPcedOutputAssign] = part.outputAssign;
    block[kPcedLfoSelect] = part.lfoSelect;
    // Any nonzero switch reads as on; the unit takes only 0 or 1.
    block[kPcedMicroTune] = part.microTune != 0 ? 1 : 0;
  }
  // Assign mode is forced to 0 or 1 in the same way as the micro-tune switch.
  out[kPcedMicroTuneTable] = common.microTuneTable;
  out[kPcedAssignMode] = common.assignMode != 0 ? 1 : 0;
  out[kPcedEffectSelect] = common.effectSelect;
  out[kPcedMicroTuneKey] = common.microTuneKey;
  // The name's characters are copied as bytes with no check here; EncodePced validates the record
  // before calling this.
  for (std::size_t i = 0; i < kPerformanceNameLength; ++i) {
    out[kPcedNameOffset + i] = static_cast<std::uint8_t>(common.name[i]);
  }
}

void UnpackPmem(const std::uint8_t* pmem, Pced& pced) {
  // Zeroing first leaves every PCED byte that the unpacking below does not set at 0.
  pced.fill(0);
  for (std::size_t p = 0; p < kPerformancePartCount; ++p) {
    const std::uint8_t* in = pmem + kPmemPartSize * p;
    std::uint8_t* block = pced.data() + kPcedPartSize * p;
    // PMEM part byte 0 packs max notes in bits 0-3, the voice number's high bit in bit 4 and
    // output assign in bits 5-6; for example, 0x35 gives 5 notes, high bit 1 and assign 1.
    block[kPcedMaxNotes] = ReadBits(in[0], 0, 4);
    block[kPcedVoiceHigh] = ReadBits(in[0], 4, 1);
    block[kPcedOutputAssign] = ReadBits(in[0], 5, 2);
    block[kPcedVoiceLow] = in[1];
    // Receive channel takes bits 0-4 and LFO select bits 5-6 of the same byte.
    block[kPcedReceiveChannel] = ReadBits(in[2], 0, 5);
    block[kPcedLfoSelect] = ReadBits(in[2], 5, 2);
    block[kPcedLowNote] = in[3];
    block[kPcedHighNote] = in[4];
    block[kPcedDetune] = in[5];
    // Note shift takes bits 0-5 and the micro-tune switch bit 6.
    block[kPcedNoteShift] = ReadBits(in[6], 0, 6);
    block[kPcedMicroTune] = ReadBits(in[6], 6, 1);
    block[kPcedVolume] = in[7];
  }
  const std::uint8_t* common = pmem + kPmemCommonOffset;
  pced[kPcedMicroTuneTable] = common[0];
  // The second common byte packs assign mode in bit 0, effect select in bits 1-2 and micro-tune
  // key in bits 3-6.
  pced[kPcedAssignMode] = ReadBits(common[1], 0, 1);
  pced[kPcedEffectSelect] = ReadBits(common[1], 1, 2);
  pced[kPcedMicroTuneKey] = ReadBits(common[1], 3, 4);
  // The name is copied unchecked here; DecodePced tests its characters afterwards.
  std::copy(pmem + kPmemNameOffset, pmem + kPmemNameOffset + kPerformanceNameLength, pced.begin() + kPcedNameOffset);
}

void PackPmem(const Pced& pced, std::uint8_t* pmem) {
  for (std::size_t p = 0; p < kPerformancePartCount; ++p) {
    const std::uint8_t* block = pced.data() + kPcedPartSize * p;
    std::uint8_t* out = pmem + kPmemPartSize * p;
    // PlaceBits masks each value to its field width, so no value reaches the bits of its
    // neighbours in the byte.
    out[0] = PlaceBits(block[kPcedMaxNotes], 0, 4) | PlaceBits(block[kPcedVoiceHigh], 4, 1) |
             PlaceBits(block[kPcedOutputAssign], 5, 2);
    out[1] = block[kPcedVoiceLow];
    out[2] = PlaceBits(block[kPcedReceiveChannel], 0, 5) | PlaceBits(block[kPcedLfoSelect], 5, 2);
    out[3] = block[kPcedLowNote];
    out[4] = block[kPcedHighNote];
    out[5] = block[kPcedDetune];
    out[6] = PlaceBits(block[kPcedNoteShift], 0, 6) | PlaceBits(block[kPcedMicroTune], 6, 1);
    out[7] = block[kPcedVolume];
  }
  std::uint8_t* common = pmem + kPmemCommonOffset;
  common[0] = pced[kPcedMicroTuneTable];
  common[1] = PlaceBits(pced[kPcedAssignMode], 0, 1) | PlaceBits(pced[kPcedEffectSelect], 1, 2) |
              PlaceBits(pced[kPcedMicroTuneKey], 3, 4);
  // Copies everything from the PCED name offset to the end of the image into the PMEM name field.
  std::copy(pced.begin() + kPcedNameOffset, pced.end(), pmem + kPmemNameOffset);
}

}  // namespace

bool DecodePced(const std::uint8_t* bytes, std::size_t size, PerformanceCommon& out) {
  // Every byte must be 7-bit before any field is read.
  if (bytes == nullptr || size != kPcedSize || !AllSevenBit(bytes, size)) return false;
  // The record is built locally and copied to out only at the end, so any failed check leaves out
  // unchanged.
  PerformanceCommon common;
  for (std::size_t p = 0; p < kPerformancePartCount; ++p) {
    const std::uint8_t* block = bytes + kPcedPartSize * p;
    // The two bytes are rebuilt as high x 128 + low, so 1 and 2 give 130; a result above
    // kMaxVoiceNumber is rejected.
    const int voiceNumber = block[kPcedVoiceHigh] * 128 + block[kPcedVoiceLow];
    if (voiceNumber > kMaxVoiceNumber || block[kPcedMicroTune] > 1) return false;
    PerformancePart& part = common.parts[p];
    part.maxNotes = block[kPcedMaxNotes];
    part.voiceNumber = static_cast<std::uint8_t>(voiceNumber);
    part.receiveChannel = block[kPcedReceiveChannel];
    part.lowNote = block[kPcedLowNote];
    part.highNote = block[kPcedHighNote];
    part.detune = block[kPcedDetune];
    part.noteShift = block[kPcedNoteShift];
    part.volume = block[kPcedVolume];
    part.outputAssign = block[kPcedOutputAssign];
    part.lfoSelect = block[kPcedLfoSelect];
    part.microTune = block[kPcedMicroTune];
  }
  // Assign mode must be 0 or 1, like each part's micro-tune switch.
  if (bytes[kPcedAssignMode] > 1) return false;
  for (const PerformancePart& part : common.parts) {
    if (!PartFieldsInRange(part)) return false;
  }
  // Besides each part's own limit, the parts' note counts together must fit the unit's voice
  // limit.
  if (!MaxNotesFit(common, kTx81zVoiceLimit)) return false;
  common.microTuneTable = bytes[kPcedMicroTuneTable];
  common.assignMode = bytes[kPcedAssignMode];
  common.effectSelect = bytes[kPcedEffectSelect];
  common.microTuneKey = bytes[kPcedMicroTuneKey];
  if (common.microTuneTable > kMaxMicroTuneTable || common.effectSelect > 3 || common.microTuneKey > 11) return false;
  for (std::size_t i = 0; i < kPerformanceNameLength; ++i) {
    const std::uint8_t c = bytes[kPcedNameOffset + i];
    // Only bytes below 32 are rejected; after the 7-bit check, any byte from 32 to 127 is taken.
    if (c < 32) return false;
    common.name[i] = static_cast<char>(c);
  }
  out = common;
  return true;
}

bool EncodePced(const PerformanceCommon& common, std::span<std::uint8_t, kPcedSize> out) {
  // Validation comes first, and on failure out is not written.
  if (!ValidatePerformanceCommon(common, kTx81zVoiceLimit)) return false;
  WritePced(common, out.data());
  return true;
}

bool DecodePmemEntry(const std::uint8_t* bytes, std::size_t size, PerformanceCommon& out) {
  if (bytes == nullptr || size != kPmemEntrySize || !AllSevenBit(bytes, size)) return false;
  Pced pced;
  // The PMEM bytes are expanded into a temporary PCED image, so the same checks as for PCED decide
  // the result.
  UnpackPmem(bytes, pced);
  return DecodePced(pced.data(), pced.size(), out);
}

bool EncodePmemEntry(const PerformanceCommon& common, std::span<std::uint8_t, kPmemEntrySize> out) {
  Pced pced;
  // Packing happens only after a successful PCED encode, so a failure leaves out untouched.
  if (!EncodePced(common, pced)) return false;
  PackPmem(pced, out.data());
  return true;
}

PerformanceCommon PerformanceCommonForHardware(const Performance& performance) {
  PerformanceCommon common = performance.common;
  // Returned unchanged when the note counts already fit.
  if (MaxNotesFit(common, kTx81zVoiceLimit)) return common;

  constexpr int kParts = kPerformancePartCount;
  std::array<int, kParts> wanted{};
  int sum = 0;
  for (int p = 0; p < kParts; ++p) {
    wanted[p] = common.parts[p].maxNotes;
    sum += wanted[p];
  }
  // Every sounding part gets its proportional share, at least one note; the
  // remainders decide who gets the notes left over.
  std::array<int, kParts> share{};
  std::array<int, kParts> remainder{};
  int total = 0;
  for (int p = 0; p < kParts; ++p) {
    if (wanted[p] == 0) continue;
    // The floor share is at least 1 note. For example, if the limit were 8, wants of 6, 4 and 2
    // (sum 12) give shares 4, 2 and 1 with remainders 0, 8 and 4. The total is 7, so the one note
    // left over goes to the part with remainder 8, giving 4, 3 and 1.
    share[p] = std::max(1, (kTx81zVoiceLimit * wanted[p]) / sum);
    remainder[p] = (kTx81zVoiceLimit * wanted[p]) % sum;
    total += share[p];
  }
  // The one-note minimum can push the total over the limit. Notes are then taken from the largest
  // share but never below 1, and if every share is 1 the loop stops with the total unchanged.
  while (total > kTx81zVoiceLimit) {
    int largest = -1;
    for (int p = 0; p < kParts; ++p) {
      if (share[p] >= 2 && (largest < 0 || share[p] > share[largest])) largest = p;
    }
    if (largest < 0) break;
    --share[largest];
    --total;
  }
  while (total < kTx81zVoiceLimit) {
    int best = -1;
    for (int p = 0; p < kParts; ++p) {
      if (wanted[p] > 0 && share[p] < wanted[p] && share[p] < kTx81zVoiceLimit &&
          (best < 0 || remainder[p] > remainder[best])) {
        best = p;
      }
    }
    if (best < 0) break;
    ++share[best];
    // Setting the remainder to -1 sends the next spare note to another part. The same part can
    // still win again when it is the only one that qualifies.
    remainder[best] = -1;
    ++total;
  }
  for (int p = 0; p < kParts; ++p) {
    // The min bounds each count once more before it is stored as a byte.
    common.parts[p].maxNotes = static_cast<std::uint8_t>(std::min(share[p], kTx81zVoiceLimit));
  }
  return common;
}

void PartVoicesAsBytes(const Performance& performance, std::span<std::uint8_t, kPartVoiceBytesSize> out) {
  for (std::size_t p = 0; p < kPerformancePartCount; ++p) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(kVoiceParamCount); ++i) {
      // Part p's voice values go to kVoiceParamCount x p + i, each narrowed to a byte, in part
      // order.
      out[kVoiceParamCount * p + i] = static_cast<std::uint8_t>(performance.partVoices[p].values[i]);
    }
  }
}

}  // namespace tarn
