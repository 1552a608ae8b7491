// The edit controller's side: the parameters as the host lists and sets
// them, their units, and the controller parameters a host maps MIDI onto.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/base/GuardedEntry.h"
#include "vst3/Vst3EditorView.h"
#include "vst3/Vst3Plugin.h"
#include "vst3/Vst3Strings.h"

namespace tarn::vst3 {

using namespace Steinberg;

namespace {

// Length in characters of the SDK's String128 buffers that titles, units and value texts are
// written into.
constexpr int32 kStringChars = 128;  // String128

// A controller parameter's plain range: 0..127, or 0..16383 for pitch bend.
double CcPlainRange(int id) { return id == kPitchBendParamId ? 16383.0 : 127.0; }

// Strips only spaces and tabs at both ends. A text of nothing but blanks becomes empty, and
// ParseNumber then finds no number in it.
std::string Trim(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A number at the start of text (after blanks); false when there is none.
bool ParseNumber(const std::string& text, double& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod reads a leading number and ignores what follows, so "3.5 dB" gives 3.5. Infinite or NaN
  // results, as from "inf", count as no number.
  value = std::strtod(begin, &end);
  return end != begin && std::isfinite(value);
}

}  // namespace

// Plug-in parameters use IDs 0..Count()-1, equal to their index; any higher ID is a controller
// parameter or unknown. ParamID is unsigned, so there is no lower bound to check.
bool Vst3Plugin::IsPlugParam(Vst::ParamID id) const { return id < static_cast<Vst::ParamID>(mPlug->Params().Count()); }

tresult PLUGIN_API Vst3Plugin::setComponentState(IBStream* /*state*/) {
  // The controller's parameters are the component's: setState read them.
  return kResultOk;
}

// Plug-in parameters are listed first, then the kCcParamCount controller parameters, matching the
// index split in getParameterInfo.
int32 PLUGIN_API Vst3Plugin::getParameterCount() { return mPlug->Params().Count() + kCcParamCount; }

tresult PLUGIN_API Vst3Plugin::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info) try {
  const int count = mPlug->Params().Count();
  if (paramIndex < 0 || paramIndex >= count + kCcParamCount) return kInvalidArgument;
  info = Vst::ParameterInfo{};
  if (paramIndex < count) {
    const Parameter& param = mPlug->Params().At(paramIndex);
    info.id = static_cast<Vst::ParamID>(paramIndex);
    CopyToField16(param.Name(), info.title, kStringChars);
    CopyToField16(param.Name(), info.shortTitle, kStringChars);
    CopyToField16(param.Type() == ParamType::kGain ? "dB" : "", info.units, kStringChars);
    if (param.Type() == ParamType::kEnum) {
      // A list of n entries has n-1 steps; a list with no entries gets 0 rather than -1.
      info.stepCount = std::max(param.EnumCount() - 1, 0);
    } else if (param.Step() > 0.0) {
      // A stepped range reports its rounded number of steps: 0..10 with step 0.5 gives 20. Without
      // a step, stepCount stays 0, which the host reads as continuous.
      info.stepCount = static_cast<int32>(std::llround((param.Maximum() - param.Minimum()) / param.Step()));
    }
    info.defaultNormalizedValue = param.ToNormalized(param.Default());
    info.unitId = mUnits.UnitOfParam(paramIndex);
    info.flags = (param.CanAutomate() ? Vst::ParameterInfo::kCanAutomate : 0) |
                 (param.Type() == ParamType::kEnum ? Vst::ParameterInfo::kIsList : 0);
    return kResultOk;
  }
  // Indices past the plug-in parameters are controller slots: index count+k is slot k, and
  // CcParamIdOfSlot gives that slot's ID.
  const int id = CcParamIdOfSlot(paramIndex - count);
  info.id = static_cast<Vst::ParamID>(id);
  CopyToField16(CcParamTitle(id), info.title, kStringChars);
  CopyToField16(CcParamTitle(id), info.shortTitle, kStringChars);
  // 127 steps for a controller and 16383 for pitch bend, so each step is one MIDI value.
  info.stepCount = static_cast<int32>(CcPlainRange(id));
  info.defaultNormalizedValue = CcParamDefault(id);
  info.unitId = mUnits.MidiChannelUnit();
  info.flags = 0;  // a MIDI stream, not something to automate
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: getParameterInfo");
  return kInternalError;
}

tresult PLUGIN_API Vst3Plugin::getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                     Vst::String128 string) try {
  if (string == nullptr) return kInvalidArgument;
  std::string text;
  if (IsPlugParam(id)) {
    const Parameter& param = mPlug->Params().At(static_cast<int>(id));
    text = param.DisplayText(param.FromNormalized(valueNormalized));
  } else if (IsCcParamId(static_cast<int>(id))) {
    // Controller values are shown as their plain MIDI number: normalized 0.5 on a 0..127
    // controller gives round(63.5) = 64.
    text = std::to_string(static_cast<int>(normalizedParamToPlain(id, valueNormalized)));
  } else {
    return kInvalidArgument;
  }
  CopyToField16(text, string, kStringChars);
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: getParamStringByValue");
  return kInternalError;
}

tresult PLUGIN_API Vst3Plugin::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                     Vst::ParamValue& valueNormalized) try {
  if (string == nullptr) return kInvalidArgument;
  // The host's text is converted from UTF-16 and trimmed before any matching.
  const std::string text = Trim(FromUtf16(string, kStringChars));
  if (IsPlugParam(id)) {
    const Parameter& param = mPlug->Params().At(static_cast<int>(id));
    // List entries are matched by exact text first, so an entry is found by its name. Only when no
    // entry matches is the text read as a number, taken as a plain value.
    for (int i = 0; i < param.EnumCount(); ++i) {
      if (param.EnumText(i) == text) {
        valueNormalized = param.ToNormalized(i);
        return kResultOk;
      }
    }
    double value = 0.0;
    // kResultFalse rather than kInvalidArgument: the ID is valid, only the text could not be read.
    if (!ParseNumber(text, value)) return kResultFalse;
    valueNormalized = param.ToNormalized(value);
    return kResultOk;
  }
  if (IsCcParamId(static_cast<int>(id))) {
    double value = 0.0;
    if (!ParseNumber(text, value)) return kResultFalse;
    // The conversion clamps, so "200" on a 0..127 controller gives 1.0.
    valueNormalized = plainParamToNormalized(id, value);
    return kResultOk;
  }
  return kInvalidArgument;
} catch (...) {
  ReportEscapedException("Vst3: getParamValueByString");
  return kInternalError;
}

Vst::ParamValue PLUGIN_API Vst3Plugin::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue valueNormalized) {
  if (IsPlugParam(id)) return mPlug->Params().At(static_cast<int>(id)).FromNormalized(valueNormalized);
  if (IsCcParamId(static_cast<int>(id))) {
    // Non-finite input reads as 0. Anything else is clamped to 0..1 and rounded to a whole MIDI
    // value: 0.3 on pitch bend gives round(4914.9) = 4915.
    const double v = std::isfinite(valueNormalized) ? std::clamp(valueNormalized, 0.0, 1.0) : 0.0;
    return std::round(v * CcPlainRange(static_cast<int>(id)));
  }
  // IDs of neither kind pass through unchanged.
  return valueNormalized;
}

Vst::ParamValue PLUGIN_API Vst3Plugin::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue) {
  if (IsPlugParam(id)) return mPlug->Params().At(static_cast<int>(id)).ToNormalized(plainValue);
  if (IsCcParamId(static_cast<int>(id))) {
    const double range = CcPlainRange(static_cast<int>(id));
    // Plain 8191.5 on pitch bend gives 0.5; negative values clamp to 0, and NaN or infinity gives
    // 0.
    return std::isfinite(plainValue) ? std::clamp(plainValue, 0.0, range) / range : 0.0;
  }
  return plainValue;
}

Vst::ParamValue PLUGIN_API Vst3Plugin::getParamNormalized(Vst::ParamID id) {
  if (IsPlugParam(id)) return mPlug->Params().At(static_cast<int>(id)).Normalized();
  if (IsCcParamId(static_cast<int>(id))) {
    // Controller values are kept in an array of atomics indexed by CcParamSlot and read with
    // relaxed ordering, so only the last stored value is reported.
    return mCcValues[static_cast<std::size_t>(CcParamSlot(static_cast<int>(id)))].load(std::memory_order_relaxed);
  }
  // Unknown IDs read as 0.
  return 0.0;
}

tresult PLUGIN_API Vst3Plugin::setParamNormalized(Vst::ParamID id, Vst::ParamValue value) try {
  if (IsPlugParam(id)) {
    // The host's change seen from the controller side: stored, handed to the
    // tone generator (which the processor's copy of the same change would
    // do again, harmlessly) and shown in the editor.
    const std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    const int index = static_cast<int>(id);
    // The value is stored before OnParamChangeUI runs, so the editor shows the new value.
    mPlug->SetParameterValueFromHost(index, value);
    mPlug->OnParamChangeUI(index, ParamSource::kHost);
    return kResultOk;
  }
  if (IsCcParamId(static_cast<int>(id))) {
    // Controller parameters are only stored here, clamped to 0..1 with non-finite values as 0;
    // nothing else is notified.
    mCcValues[static_cast<std::size_t>(CcParamSlot(static_cast<int>(id)))].store(
        std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0, std::memory_order_relaxed);
    return kResultOk;
  }
  return kInvalidArgument;
} catch (...) {
  ReportEscapedException("Vst3: setParamNormalized");
  return kInternalError;
}

tresult PLUGIN_API Vst3Plugin::setComponentHandler(Vst::IComponentHandler* handler) {
  const std::lock_guard<std::recursive_mutex> lock(mUiMutex);
  // Setting the current handler again returns at once and leaves its reference count untouched.
  if (handler == mComponentHandler) return kResultOk;
  // The plug-in holds exactly one reference to the current handler; passing null drops it.
  if (handler != nullptr) handler->addRef();
  if (mComponentHandler != nullptr) mComponentHandler->release();
  mComponentHandler = handler;
  return kResultOk;
}

IPlugView* PLUGIN_API Vst3Plugin::createView(FIDString name) try {
  // Only the editor view type is offered; any other name, or null, gets no view.
  if (name == nullptr || std::strcmp(name, Vst::ViewType::kEditor) != 0) return nullptr;
  // With nothrow new, an allocation failure yields null, which the host takes as no view. The view
  // takes its own reference on the plug-in.
  return new (std::nothrow) Vst3EditorView(*this);
} catch (...) {
  ReportEscapedException("Vst3: createView");
  return nullptr;
}

int32 PLUGIN_API Vst3Plugin::getUnitCount() { return static_cast<int32>(mUnits.All().size()); }

tresult PLUGIN_API Vst3Plugin::getUnitInfo(int32 unitIndex, Vst::UnitInfo& info) {
  if (unitIndex < 0 || unitIndex >= getUnitCount()) return kInvalidArgument;
  const Unit& unit = mUnits.All()[static_cast<std::size_t>(unitIndex)];
  info = Vst::UnitInfo{};
  info.id = unit.id;
  // A negative parent in the unit table marks a top-level unit, which the SDK spells
  // kNoParentUnitId.
  info.parentUnitId = unit.parentId < 0 ? Vst::kNoParentUnitId : unit.parentId;
  CopyToField16(unit.name, info.name, kStringChars);
  info.programListId = Vst::kNoProgramListId;
  return kResultOk;
}

// There are no program lists, so every program query below answers invalid or false.
int32 PLUGIN_API Vst3Plugin::getProgramListCount() { return 0; }

tresult PLUGIN_API Vst3Plugin::getProgramListInfo(int32 /*listIndex*/, Vst::ProgramListInfo& /*info*/) {
  return kInvalidArgument;
}

tresult PLUGIN_API Vst3Plugin::getProgramName(Vst::ProgramListID /*listId*/, int32 /*programIndex*/,
                                              Vst::String128 /*name*/) {
  return kInvalidArgument;
}

tresult PLUGIN_API Vst3Plugin::getProgramInfo(Vst::ProgramListID /*listId*/, int32 /*programIndex*/,
                                              Vst::CString /*attributeId*/, Vst::String128 /*attributeValue*/) {
  return kInvalidArgument;
}

tresult PLUGIN_API Vst3Plugin::hasProgramPitchNames(Vst::ProgramListID /*listId*/, int32 /*programIndex*/) {
  return kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::getProgramPitchName(Vst::ProgramListID /*listId*/, int32 /*programIndex*/,
                                                   int16 /*midiPitch*/, Vst::String128 /*name*/) {
  return kResultFalse;
}

// The root unit is always reported as selected; selectUnit accepts any ID and keeps nothing.
Vst::UnitID PLUGIN_API Vst3Plugin::getSelectedUnit() { return Vst3Units::kRootId; }

tresult PLUGIN_API Vst3Plugin::selectUnit(Vst::UnitID /*unitId*/) { return kResultOk; }

tresult PLUGIN_API Vst3Plugin::getUnitByBus(Vst::MediaType /*type*/, Vst::BusDirection /*dir*/, int32 /*busIndex*/,
                                            int32 /*channel*/, Vst::UnitID& /*unitId*/) {
  return kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::setUnitProgramData(int32 /*listOrUnitId*/, int32 /*programIndex*/,
                                                  IBStream* /*data*/) {
  return kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           Vst::CtrlNumber midiControllerNumber, Vst::ParamID& id) {
  // Only event bus 0 and MIDI channel 0 have assignments; any other bus or channel gets none.
  if (busIndex != 0 || channel != 0) return kResultFalse;
  // Controller numbers 0..127 map to the slot of the same number. Aftertouch and pitch bend, which
  // the SDK numbers past 127, map to IDs of their own.
  if (midiControllerNumber >= 0 && midiControllerNumber <= 127) {
    id = static_cast<Vst::ParamID>(CcParamIdOfSlot(midiControllerNumber));
  } else if (midiControllerNumber == Vst::kAfterTouch) {
    id = kChannelPressureParamId;
  } else if (midiControllerNumber == Vst::kPitchBend) {
    id = kPitchBendParamId;
  } else {
    return kResultFalse;
  }
  return kResultOk;
}

}  // namespace tarn::vst3
