/*
 * Builds one static record per parameter (range, default, enumeration count) and defines the host
 * parameter set from it. DefineParameters reads each range and default through GetParamInfo, so
 * the two agree, and it adds names, groups and steps. CcMapController turns the stored value of a
 * controller-map parameter into a controller number.
 */
#include "core/plugin/ParameterTable.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp/EffectType.h"
#include "framework/ParameterSet.h"
#include "patch/VoiceParamDescriptors.h"

namespace tarn {
namespace {

using namespace param;

// Plain numbers carry step 1 and no enumeration count.
ParamInfo Number(double minimum, double maximum, double defaultValue) {
  return ParamInfo{minimum, maximum, defaultValue, 1.0, false, 0};
}

// An enumeration of count values spans 0..count-1; count 4 gives 0..3.
ParamInfo Enumeration(int count, int defaultIndex) {
  return ParamInfo{0.0, static_cast<double>(count - 1), static_cast<double>(defaultIndex), 1.0, true, count};
}

std::array<ParamInfo, kParamCount> BuildParamInfoTable() {
  std::array<ParamInfo, kParamCount> table{};
  // Each of the four operators has a block of kOperatorParamRows, with defaults taken per operator
  // from row.defaults[n-1]; operator 2 row 3 sits at kOperatorParamRows + 3.
  for (int n = 1; n <= 4; ++n) {
    for (int k = 0; k < kOperatorParamRows; ++k) {
      const OperatorParamDescriptor& row = OperatorParamTable[static_cast<std::size_t>(k)];
      table[static_cast<std::size_t>((n - 1) * kOperatorParamRows + k)] =
          Number(row.min, row.max, row.defaults[static_cast<std::size_t>(n - 1)]);
    }
  }
  // The common rows follow directly after the four operator blocks.
  for (int j = 0; j < kCommonParamRows; ++j) {
    const CommonParamDescriptor& row = CommonParamTable[static_cast<std::size_t>(j)];
    table[static_cast<std::size_t>(4 * kOperatorParamRows + j)] = Number(row.min, row.max, row.defaultValue);
  }
  table[kMasterVolume] = Number(-30.0, 12.0, 0.0);
  table[kMasterTune] = Number(-64.0, 63.0, 0.0);
  table[kPatchVolume] = Number(-12.0, 12.0, 0.0);
  // Each slot is a type enumeration plus eight values in 0..1; slot 2 has its type at 125 and
  // values at 126..133.
  for (int s = 0; s < kEffectSlotCount; ++s) {
    table[static_cast<std::size_t>(EffectTypeParam(s))] = Enumeration(dsp::kEffectTypeValueCount, 0);
    for (int k = 0; k < 8; ++k) table[static_cast<std::size_t>(EffectValueParam(s, k))] = Number(0.0, 1.0, 0.0);
  }
  table[kFxChainLock] = Enumeration(2, 0);
  for (int s = 0; s < kEffectSlotCount; ++s) table[static_cast<std::size_t>(BypassParam(s))] = Enumeration(2, 0);
  // Default index 1 is "On" for Analog Out and "16" voices for Polyphony.
  table[kAnalogOut] = Enumeration(2, 1);
  table[kPolyphony] = Enumeration(4, 1);
  // Default -1 means no controller learned, which CcMapController also returns as -1.
  for (int m = 0; m < kMappableCount; ++m) table[static_cast<std::size_t>(CcMapParam(m))] = Number(-1.0, 127.0, -1.0);
  return table;
}

// Names are formatted into 64 characters, as the host lists them.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  // snprintf truncates to 63 characters plus the terminator.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

const std::vector<std::string> kOffOn = {"Off", "On"};

}  // namespace

const ParamInfo& GetParamInfo(int index) {
  // A function-local static, so it is built once on first call and C++ makes that initialization
  // thread-safe.
  static const std::array<ParamInfo, kParamCount> table = BuildParamInfoTable();
  static const ParamInfo none{};
  return index >= 0 && index < kParamCount ? table[static_cast<std::size_t>(index)] : none;
}

void DefineParameters(ParameterSet& params) {
  auto number = [&params](int index, const std::string& name, double step, const std::string& group,
                          bool automatable = true) {
    const ParamInfo& info = GetParamInfo(index);
    // The step passed here is used, not info.step.
    params.At(index).InitNumber(name, info.defaultValue, info.minimum, info.maximum, step, group, automatable);
  };
  auto gain = [&params](int index, const std::string& name) {
    const ParamInfo& info = GetParamInfo(index);
    params.At(index).InitGain(name, info.defaultValue, info.minimum, info.maximum, 0.5);
  };
  auto enumeration = [&params](int index, const std::string& name, std::vector<std::string> texts,
                               const std::string& group) {
    params.At(index).InitEnum(name, static_cast<int>(GetParamInfo(index).defaultValue), std::move(texts), group);
  };

  for (int n = 1; n <= 4; ++n) {
    for (int k = 0; k < kOperatorParamRows; ++k) {
      number((n - 1) * kOperatorParamRows + k, Format("OP%d %s", n, OperatorParamTable[static_cast<std::size_t>(k)].label),
             1.0, Format("OP%d", n));
    }
  }
  for (int j = 0; j < kCommonParamRows; ++j) {
    const CommonParamDescriptor& row = CommonParamTable[static_cast<std::size_t>(j)];
    number(4 * kOperatorParamRows + j, row.label, 1.0, row.group);
  }
  gain(kMasterVolume, "Master Volume");
  number(kMasterTune, "Master Tune", 1.0, "Master");
  gain(kPatchVolume, "Patch Volume");
  const std::vector<std::string> typeTexts(dsp::kEffectTypeNames.begin(), dsp::kEffectTypeNames.end());
  for (int s = 0; s < kEffectSlotCount; ++s) {
    enumeration(EffectTypeParam(s), Format("FX %d Type", s + 1), typeTexts, "Effects");
    // Slots are numbered from 1 but values from 0: slot 0 value 0 is "FX 1 P0".
    for (int k = 0; k < 8; ++k) number(EffectValueParam(s, k), Format("FX %d P%d", s + 1, k), 0.001, "Effects");
  }
  enumeration(kFxChainLock, "FX Chain Lock", kOffOn, "Settings");
  for (int s = 0; s < kEffectSlotCount; ++s) enumeration(BypassParam(s), Format("FX %d Bypass", s + 1), kOffOn, "Settings");
  enumeration(kAnalogOut, "Analog Out", kOffOn, "Settings");
  enumeration(kPolyphony, "Polyphony", {"8", "16", "24", "32"}, "Settings");
  // Named after the parameters defined above; the host must not automate them.
  for (int m = 0; m < kMappableCount; ++m) {
    // Reads the names of parameters 0..159, so those must be defined earlier in this function;
    // automatable false keeps them out of host automation.
    number(CcMapParam(m), Format("CC Map: %s", params.At(m).Name().c_str()), 1.0, "MIDI Learn", false);
  }
}

int CcMapController(double value) {
  if (!std::isfinite(value)) return -1;
  // std::round goes half away from zero: 119.4 gives 119, 119.5 gives 120 and so -1, and -0.4
  // gives -0.0, which passes >= 0.0 and maps to 0.
  const double rounded = std::round(value);
  return rounded >= 0.0 && rounded <= 119.0 ? static_cast<int>(rounded) : -1;
}

}  // namespace tarn
