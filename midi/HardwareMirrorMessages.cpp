/*
 * Turns one edit into the bytes that mirror it on the unit. Voice parameters map through the
 * operator and common descriptor tables to VCED, ACED or operator-enable changes. Performance
 * edits map by kind to PCED fields, effect changes or deferred-send bits. An empty message means
 * nothing goes out now.
 */
#include "midi/HardwareMirrorMessages.h"

#include "patch/Performance.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/VoiceParamDescriptors.h"

namespace tarn {
namespace {

constexpr int kOperatorParams = 76;
constexpr int kVoiceParams = 104;
constexpr int kPartFieldsInPced = 12;
constexpr int kOutputAssignOffset = 9;
constexpr int kOutputOff = 0;

// The PCED offset inside a part of kinds 1..9: output assign, volume, note
// shift, detune, micro tune, LFO select, receive channel, low and high note.
constexpr int kPartFieldOffset[10] = {-1, 9, 8, 7, 6, 11, 10, 3, 4, 5};

// Each part's fields sit in a 12-byte slice of the PCED, so part 2's output assign (offset 9) is
// PCED parameter 2 * 12 + 9 = 33.
std::vector<uint8_t> PartParam(int channel, int part, int offset, int value) {
  return BuildPcedParamChange(channel, part * kPartFieldsInPced + offset, value);
}

}  // namespace

std::vector<uint8_t> BuildEffectParamChange(int channel, int parameter, int value) {
  return {0xF0,
          0x43,
          static_cast<uint8_t>(0x10 | (channel & 0x0F)),
          0x10,
          0x7C,
          static_cast<uint8_t>(parameter & 0x7F),
          static_cast<uint8_t>(value & 0x7F),
          0xF7};
}

std::vector<uint8_t> VoiceParamMirrorMessage(int channel, int paramIndex, int value, int operatorMask) {
  if (paramIndex < 0 || paramIndex >= kVoiceParams) return {};
  // Operator parameters come first, one run of kOperatorParamRows per operator: the quotient gives
  // the operator from 1, the remainder its row.
  if (paramIndex < kOperatorParams) {
    const int operatorNumber = paramIndex / kOperatorParamRows + 1;
    const int row = paramIndex % kOperatorParamRows;
    // An operator switch row ignores the value and sends all four switches from operatorMask.
    switch (OperatorParamTable[static_cast<std::size_t>(row)].block) {
      case Tx81zBlock::OperatorMask:
        return BuildOperatorEnableChange(channel, operatorMask);
      case Tx81zBlock::Vced:
        return BuildVcedParamChange(channel, HardwareParamNumber(operatorNumber, row), value);
      case Tx81zBlock::Aced:
        return BuildAcedParamChange(channel, HardwareParamNumber(operatorNumber, row), value);
    }
    return {};
  }
  // Indices 76..103 read CommonParamTable from 0; a parameter in neither VCED nor ACED gives an
  // empty message.
  const CommonParamDescriptor& common = CommonParamTable[static_cast<std::size_t>(paramIndex - kOperatorParams)];
  if (common.block == Tx81zBlock::Vced) return BuildVcedParamChange(channel, common.number, value);
  if (common.block == Tx81zBlock::Aced) return BuildAcedParamChange(channel, common.number, value);
  return {};
}

PerformanceEditMirror MirrorPerformanceEditMessage(int channel, const PerformanceEdit& edit, int partPan,
                                                   bool maxNotesReshared) {
  PerformanceEditMirror mirror;
  const int kind = edit.kind;
  const int part = edit.part;
  // For example, kind 2 (volume) on part 1 writes PCED parameter 1 * 12 + 8 = 20.
  if (kind >= 1 && kind <= 9) {
    mirror.message = PartParam(channel, part, kPartFieldOffset[kind], edit.value);
  } else if (kind == 10) {
    // The unit holds eight notes: more, or a Performance whose parts the
    // unit has to share its notes out to, goes as a whole recomputed PCED.
    if (maxNotesReshared || edit.value > kTx81zVoiceLimit) {
      mirror.deferred = kDeferPced;
    } else {
      mirror.message = PartParam(channel, part, 0, edit.value);
    }
  } else if (kind == 12) {
    // The value is pan plus 100, so 0..200 maps back to -100..100 before it becomes an output
    // assign.
    mirror.message = PartParam(channel, part, kOutputAssignOffset, PanToOutputAssign(edit.value - 100));
  } else if (kind == 13) {
    // A nonzero mute turns the output off; unmuting derives the assign from the part's pan.
    const int assign = edit.value != 0 ? kOutputOff : PanToOutputAssign(partPan);
    mirror.message = PartParam(channel, part, kOutputAssignOffset, assign);
  } else if (kind >= 17 && kind <= 20) {
    mirror.message = BuildPcedParamChange(channel, 96 + (kind - 17), edit.value);
  } else if (kind == 21) {
    // The effect block's own byte order, which the unit's effect parameter
    // numbers follow.
    mirror.message = BuildEffectParamChange(channel, edit.index, edit.value & 0x7F);
  } else if (kind == 22) {
    // Only indices 0..9 reach PCED parameters 100..109; any other index leaves the message empty.
    if (edit.index >= 0 && edit.index <= 9) mirror.message = BuildPcedParamChange(channel, 100 + edit.index, edit.value);
  } else if (kind == 24) {
    mirror.deferred = kDeferOctaveTable;
  } else if (kind == 25) {
    mirror.deferred = kDeferFullTable;
  } else if (kind == 26) {
    mirror.deferred = kDeferProgramTable;
  }
  // Kinds with no branch, such as 11, return both fields empty.
  return mirror;
}

}  // namespace tarn
