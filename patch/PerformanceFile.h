#pragma once
// The Performance document: one JSON object that stores a Performance in
// files (".twp"), in the compiled-in Init Performances and in the host state.
// What a TX81Z can hold travels in the unit's own byte formats, packed into
// "data" (1,281 bytes); what it cannot hold sits beside it ("layer",
// "programTable"). Files add "effects" and "patch". Reading checks every
// member before it takes it and refuses the whole document on the first
// broken rule, leaving the output untouched.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "patch/Performance.h"
#include "patch/Tx81zFormats.h"
#include "patch/Tx81zPerformancePacking.h"

namespace tarn {

inline constexpr int kPerformanceDocumentFormat = 1;
inline constexpr std::size_t kPerformanceDataSize = 1281;

// Positions inside "data".
inline constexpr std::size_t kPerformanceDataLayoutVersion = 0;
inline constexpr std::size_t kPerformanceDataControlChange = 1;
inline constexpr std::size_t kPerformanceDataPitchBend = 2;
inline constexpr std::size_t kPerformanceDataTableFlags = 3;
inline constexpr std::size_t kPerformanceDataPced = 4;
inline constexpr std::size_t kPerformanceDataEffect = 114;
inline constexpr std::size_t kPerformanceDataVoices = 169;
inline constexpr std::size_t kPerformanceDataOctaveTune = 1001;
inline constexpr std::size_t kPerformanceDataFullTune = 1025;

// Fills the buffer (zeroed first). False, when ValidatePerformance or the
// PCED encoding refuses the Performance; the buffer is then not to be used.
bool EncodePerformanceData(const Performance& performance, std::span<std::uint8_t, kPerformanceDataSize> out);

// A default Performance whose common block, effect data, part voices and
// pans (from the output assigns) come from the bytes. False, out untouched,
// when the PCED or the effect block does not decode or a voice byte lies
// outside its row's range.
bool DecodePerformanceData(std::span<const std::uint8_t, kPcedSize> pced,
                           std::span<const std::uint8_t, kEffectBlockSize> effect,
                           std::span<const std::uint8_t, kPartVoiceBytesSize> voices, Performance& out);

// Replaces out by {"data", "format", "layer", "programTable"}. False, out
// untouched, when the Performance is not valid or its PCED cannot be encoded.
bool WritePerformanceJson(const Performance& performance, nlohmann::json& out);

// The same document as text, as WritePerformanceJson's dump() with no indent
// gives it (strings that are no UTF-8 written as the handler says), with the
// data's 1,281 numbers written straight into the text: the host state is
// saved often. False, text untouched, where WritePerformanceJson is false.
bool WritePerformanceJsonText(const Performance& performance, nlohmann::json::error_handler_t strings,
                              std::string& text);

// True with the whole Performance written; false on the first rule broken,
// out untouched. "effects", "patch" and unknown keys are ignored. Never throws.
bool ReadPerformanceJson(const nlohmann::json& document, Performance& out);

// Reads a ".twp" file: the document (for its "effects" and "patch") and the
// Performance. False with the message for the user, both outputs untouched.
bool LoadPerformanceFile(const std::filesystem::path& path, Performance& performance, nlohmann::json& document,
                         std::string& error);

// Writes the Performance with the given "effects" object and patch volume
// through a temporary file renamed into place. False with the message for
// the user; a file already at the path is then left as it was.
bool SavePerformanceFile(const std::filesystem::path& path, const Performance& performance,
                         const nlohmann::json& effects, double patchVolumeDb, std::string& error);

}  // namespace tarn
