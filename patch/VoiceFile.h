#pragma once
// The voice file (".twv"): one TX81Z voice as a JSON document with the
// effect settings and the patch volume that travel with it, a display name
// of at most 10 bytes and a format identifier. Readers never refuse a
// malformed value: each member is type-checked, missing or mistyped values
// fall back to defaults and out-of-range ones are clamped. Whether a
// document is a voice document at all is IsVoiceDocument's alone.
// UI thread only.

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "patch/EffectSnapshot.h"
#include "patch/VoiceParams.h"

namespace tarn {

inline constexpr const char* kVoiceDocumentFormat = "com.tarnwick.voice";
inline constexpr const char* kVoiceDocumentKind = "voice";
inline constexpr const char* kProgramName = "Tarnwick";
inline constexpr const char* kProgramVersion = "1.0.0";
inline constexpr size_t kVoiceNameBytes = 10;

// What the voice operations need of the plug-in's parameters beyond the
// effect ones: the Single voice's parameters 0..103, whose ranges equal the
// voice rows'.
class VoiceParamAccess : public EffectParamAccess {
 public:
  // Current real value.
  virtual double RealValue(int index) const = 0;
  virtual double Minimum(int index) const = 0;
  virtual double Maximum(int index) const = 0;
  // The parameter's own normalisation: a stepped parameter is rounded to
  // its step first.
  virtual double ToNormalized(int index, double real) const = 0;
};

// {"volumeDb": volume}: the "patch" member of voice and Performance files.
nlohmann::json PatchToJson(double volumeDb);

// The name cut to 10 bytes at a character boundary.
std::string VoiceDocumentName(std::string_view name);

// The document of the current Single voice.
nlohmann::json WriteVoiceFile(const VoiceParamAccess& params, std::string_view name);
// The document of another voice: its values as they are (not clamped), the
// effect and patch volume defaults.
nlohmann::json WriteVoiceFileFromParams(const VoiceParamAccess& params, const VoiceParams& voice,
                                        std::string_view name);

// The 104 "voice" members from the current values, rounded half away from
// zero, not clamped.
nlohmann::json VoiceToJson(const VoiceParamAccess& params);
// The current values rounded the same way and clamped to the rows' ranges.
VoiceParams VoiceParamsFromParams(const VoiceParamAccess& params);

// "format" is "com.tarnwick.voice" and "kind" is "voice"; nothing else is looked at.
bool IsVoiceDocument(const nlohmann::json& value);

// Sets parameters 0..103 from a "voice" object (a missing or non-numeric
// member returns the parameter to its default) and records each normalised
// value under its index ("0" .. "103"). Returns 104.
int ApplyVoiceJson(VoiceParamAccess& params, const nlohmann::json& voice, nlohmann::json& record);
// The same from 104 integers.
int ApplyVoiceParams(VoiceParamAccess& params, const std::array<int32_t, kVoiceParamCount>& values,
                     nlohmann::json& record);

// A voice from a "voice" object: numbers rounded half away from zero and
// clamped to the rows' ranges; absent or non-numeric keys keep the defaults.
VoiceParams ReadVoiceJson(const nlohmann::json& voice);

// "patch"."volumeDb" when a number, else the Patch Volume default; clamped
// to Patch Volume's range.
double VoiceDocumentVolume(const VoiceParamAccess& params, const nlohmann::json& document);

// Replaces the "patch" member of the stored bank-state text, holding the
// mutex throughout. An empty, unparsable or non-object text stays as it was.
void SetBankStatePatch(std::mutex& bankStateMutex, std::string& bankStateText, const nlohmann::json& value);

// PrintableAscii of the name padded with blanks to 10 characters; the
// fallback unchanged when nothing printable is left.
std::array<char, kVoiceNameBytes> HardwareName10(std::string_view name, const std::array<char, kVoiceNameBytes>& fallback);

// The compiled-in Init voice document (library path "builtin:init"), compact JSON.
const std::string& BuiltinInitVoiceText();

// Reads a ".twv" file. False with the message for the user ("Not a Tarnwick
// voice file (.twv)" for a document of another kind), document untouched.
bool LoadVoiceFile(const std::filesystem::path& path, nlohmann::json& document, std::string& error);

}  // namespace tarn
