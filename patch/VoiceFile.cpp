/*
 * Builds, reads and applies voice documents: JSON objects with format and kind tags, a name, patch
 * volume, effects and one value per voice parameter keyed by VoiceParamKey. Writers take values
 * either from the live parameters (VoiceParamAccess) or from a VoiceParams record. Readers clamp
 * every value into its parameter's range. The apply functions push normalized values into the
 * parameters and record each one under its index. Bank-state patching and file loading add locking
 * and format checks around the JSON helpers.
 */
#include "patch/VoiceFile.h"

#include <algorithm>
#include <cmath>

#include "core/base/JsonIo.h"
#include "patch/Tx81zNames.h"
#include "patch/Utf8.h"

namespace tarn {

namespace {

using nlohmann::json;

// Half away from zero, as the parameter reactions round.
int64_t RoundHalfAway(double value) { return static_cast<int64_t>(std::llround(value)); }

// A NaN fails the value >= 0.0 test and becomes 0.0, as negatives do.
double Clamp01(double value) {
  if (!(value >= 0.0)) return 0.0;
  return std::min(value, 1.0);
}

// The record's key is the decimal index, for example "12", and the value is the normalized number
// that was applied.
void SetVoiceParam(VoiceParamAccess& params, int index, double normalized, json& record) {
  params.SetNormalizedFromUi(index, normalized);
  record[std::to_string(index)] = normalized;
}

// A real value given for a voice parameter, as the parameter takes it.
double NormalizedVoiceValue(const VoiceParamAccess& params, int index, double real) {
  // The real value is clamped to the parameter's range first, then the normalized result is
  // clamped to 0..1 in case the conversion strays.
  const double clamped = std::clamp(real, params.Minimum(index), params.Maximum(index));
  return Clamp01(params.ToNormalized(index, clamped));
}

// The name goes through VoiceDocumentName, so the stored name never ends in half a UTF-8
// character.
json VoiceDocument(json voice, json effects, double volumeDb, std::string_view name, const char* version) {
  return json{{"createdWith", {{"name", kProgramName}, {"version", version}}},
              {"effects", std::move(effects)},
              {"format", kVoiceDocumentFormat},
              {"formatVersion", 1},
              {"kind", kVoiceDocumentKind},
              {"name", VoiceDocumentName(name)},
              {"patch", PatchToJson(volumeDb)},
              {"voice", std::move(voice)}};
}

json VoiceValuesToJson(const VoiceParams& voice) {
  json object = json::object();
  for (int i = 0; i < kVoiceParamCount; ++i) object[VoiceParamKey(i)] = voice.values[i];
  return object;
}

}  // namespace

json PatchToJson(double volumeDb) { return json{{"volumeDb", volumeDb}}; }

// Cuts the name to at most kVoiceNameBytes bytes at a character boundary.
std::string VoiceDocumentName(std::string_view name) { return std::string(Utf8Prefix(name, kVoiceNameBytes)); }

json WriteVoiceFile(const VoiceParamAccess& params, std::string_view name) {
  return VoiceDocument(VoiceToJson(params), EffectsToJson(params), params.PatchVolumeDb(), name, kProgramVersion);
}

// The voice values come from the record, but effects and volume take their defaults rather than
// the live settings.
json WriteVoiceFileFromParams(const VoiceParamAccess& params, const VoiceParams& voice, std::string_view name) {
  return VoiceDocument(VoiceValuesToJson(voice), DefaultEffectsToJson(params), params.PatchVolumeDefaultDb(), name,
                       kProgramVersion);
}

json VoiceToJson(const VoiceParamAccess& params) {
  json object = json::object();
  // The rounding here uses real values, for example 2.5 to 3 and -2.5 to -3; no clamp to the row
  // range is applied.
  for (int i = 0; i < kVoiceParamCount; ++i) object[VoiceParamKey(i)] = RoundHalfAway(params.RealValue(i));
  return object;
}

VoiceParams VoiceParamsFromParams(const VoiceParamAccess& params) {
  VoiceParams voice;
  for (int i = 0; i < kVoiceParamCount; ++i) {
    // Unlike VoiceToJson, the rounded value is also clamped to the row's range before it is
    // stored.
    voice.values[i] = static_cast<int32_t>(
        std::clamp<int64_t>(RoundHalfAway(params.RealValue(i)), VoiceParamMin(i), VoiceParamMax(i)));
  }
  return voice;
}

bool IsVoiceDocument(const json& value) {
  // The document counts as a voice document only when both the format and the kind tags match.
  return GetJsonString(value, "format", "") == kVoiceDocumentFormat &&
         GetJsonString(value, "kind", "") == kVoiceDocumentKind;
}

int ApplyVoiceJson(VoiceParamAccess& params, const json& voice, json& record) {
  for (int i = 0; i < kVoiceParamCount; ++i) {
    // A missing value returns the parameter to its default rather than
    // keeping what the previous voice had.
    double normalized = params.NormalizedDefault(i);
    if (const json* member = FindJsonNumber(voice, VoiceParamKey(i))) {
      normalized = NormalizedVoiceValue(params, i, member->get<double>());
    }
    SetVoiceParam(params, i, normalized, record);
  }
  // The count returned is always every parameter, because missing values are applied as defaults.
  return kVoiceParamCount;
}

int ApplyVoiceParams(VoiceParamAccess& params, const std::array<int32_t, kVoiceParamCount>& values, json& record) {
  for (int i = 0; i < kVoiceParamCount; ++i) {
    SetVoiceParam(params, i, NormalizedVoiceValue(params, i, values[i]), record);
  }
  return kVoiceParamCount;
}

VoiceParams ReadVoiceJson(const json& voice) {
  VoiceParams read;
  for (int i = 0; i < kVoiceParamCount; ++i) {
    const json* member = FindJsonNumber(voice, VoiceParamKey(i));
    // A missing value keeps what a default-constructed VoiceParams holds.
    if (member == nullptr) continue;
    const double clamped = std::clamp(member->get<double>(), static_cast<double>(VoiceParamMin(i)), static_cast<double>(VoiceParamMax(i)));
    // Rounding after the clamp keeps huge numbers away from the integer
    // conversion; the result is the same as rounding first.
    read.values[i] = static_cast<int32_t>(
        std::clamp<int64_t>(RoundHalfAway(clamped), VoiceParamMin(i), VoiceParamMax(i)));
  }
  return read;
}

double VoiceDocumentVolume(const VoiceParamAccess& params, const json& document) {
  double volume = params.PatchVolumeDefaultDb();
  const json patch = GetJsonObject(document, "patch");
  // Without a patch.volumeDb number, the volume is the default; either way it is clamped to the
  // patch volume parameter's range.
  if (const json* member = FindJsonNumber(patch, "volumeDb")) volume = member->get<double>();
  return std::clamp(volume, params.Minimum(kPatchVolumeParam), params.Maximum(kPatchVolumeParam));
}

void SetBankStatePatch(std::mutex& bankStateMutex, std::string& bankStateText, const json& value) {
  const std::lock_guard<std::mutex> lock(bankStateMutex);
  // With no bank state held there is nothing to patch; unparsable or non-object text is also left
  // as it is.
  if (bankStateText.empty()) return;
  json state = ParseJsonText(bankStateText);
  if (state.is_discarded() || !state.is_object()) return;
  state["patch"] = value;
  // The state is re-serialized compactly, with invalid UTF-8 replaced rather than thrown on.
  bankStateText = state.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::array<char, kVoiceNameBytes> HardwareName10(std::string_view name, const std::array<char, kVoiceNameBytes>& fallback) {
  const std::string printable = PrintableAscii(name);
  // A name with no printable ASCII characters falls back to the given name as a whole.
  if (printable.empty()) return fallback;
  std::array<char, kVoiceNameBytes> out;
  out.fill(' ');
  // The name is padded with blanks and cut to kVoiceNameBytes characters.
  std::copy_n(printable.begin(), std::min(printable.size(), kVoiceNameBytes), out.begin());
  return out;
}

const std::string& BuiltinInitVoiceText() {
  // The text is built once on first use and then shared by every later call.
  static const std::string text = [] {
    EffectChainSnapshot silent;  // every effect value 0.0
    return VoiceDocument(VoiceValuesToJson(VoiceParams()), EffectSnapshotToJson(silent), 0.0, "Init", "0.1.0").dump();
  }();
  return text;
}

bool LoadVoiceFile(const std::filesystem::path& path, json& document, std::string& error) {
  json read;
  // On any failure, document keeps its previous content and error holds the reason.
  if (!ReadJsonFile(path, read, error)) return false;
  if (!IsVoiceDocument(read)) {
    error = "Not a Tarnwick voice file (.twv)";
    return false;
  }
  // The document is replaced only after the format check has passed.
  document = std::move(read);
  return true;
}

}  // namespace tarn
