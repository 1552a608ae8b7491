/*
 * Turns a Performance into its JSON document and reads it back. Writing first packs what the
 * hardware formats hold into the fixed byte array through EncodePerformanceData, then adds the
 * layer and program table. LayerToJson builds the layer as a tree; LayerText and
 * WritePerformanceJsonText build the same members directly as text to spare allocations. Reading
 * runs the other way: the format and header bytes are checked, DecodePerformanceData rebuilds the
 * base Performance, the flagged tuning tables are loaded, and ValidatePerformance must pass before
 * the optional programTable and layer may override fields. Readers build into locals and assign
 * the output only at the end.
 */
#include "patch/PerformanceFile.h"

#include <algorithm>

#include "core/base/JsonIo.h"
#include "core/base/JsonText.h"
#include "patch/PerformanceValidation.h"
#include "patch/Tx81zTablePacking.h"
#include "patch/VoiceFile.h"

namespace tarn {

namespace {

using nlohmann::json;

constexpr int kMaxReceiveSelector = 17;
constexpr int kMaxTableFlags = 3;
constexpr int kTableFlagOctave = 1;
constexpr int kTableFlagFull = 2;
constexpr int kPanLimit = 100;

// An array of exactly count integers within min..max.
template <typename T, std::size_t N>
bool ReadIntegerArray(const json& value, int64_t min, int64_t max, std::array<T, N>& out) {
  // Reads into a local array and assigns out only after every element has passed, so a wrong
  // length or one bad element leaves out unchanged. For example, a pan array whose last entry is
  // 101 fails on that entry, and performance.pan stays as it was.
  if (!value.is_array() || value.size() != N) return false;
  std::array<T, N> read{};
  for (std::size_t i = 0; i < N; ++i) {
    int64_t number = 0;
    if (!JsonIntegerInRange(value[i], min, max, number)) return false;
    read[i] = static_cast<T>(number);
  }
  out = read;
  return true;
}

template <std::size_t N>
bool ReadBoolArray(const json& value, std::array<bool, N>& out) {
  // The same all-or-nothing pattern as ReadIntegerArray. A number such as 1 in place of true is
  // refused, not converted.
  if (!value.is_array() || value.size() != N) return false;
  std::array<bool, N> read{};
  for (std::size_t i = 0; i < N; ++i) {
    if (!value[i].is_boolean()) return false;
    read[i] = value[i].get<bool>();
  }
  out = read;
  return true;
}

bool ReadPartSource(const json& value, PartSource& out) {
  // Members left out keep the default PartSource's values, so an empty object reads as a default
  // source. A present member of the wrong type refuses the whole source.
  if (!value.is_object()) return false;
  PartSource source;
  if (const json* path = FindJsonMember(value, "path")) {
    if (!path->is_string()) return false;
    const std::string& text = path->get_ref<const std::string&>();
    // A path of kPartSourcePathSize characters or more is refused before SetPartSourcePath is
    // called, and SetPartSourcePath may also refuse it.
    if (text.size() >= kPartSourcePathSize || !SetPartSourcePath(source.path, text)) return false;
  }
  if (const json* name = FindJsonMember(value, "hardwareName")) {
    if (!name->is_string()) return false;
    const std::string& text = name->get_ref<const std::string&>();
    // The name is limited to kPerformanceNameLength characters here, because the result of
    // SetPartSourceHardwareName is not checked.
    if (text.size() > kPerformanceNameLength) return false;
    SetPartSourceHardwareName(source, text);
  }
  if (const json* edited = FindJsonMember(value, "edited")) {
    if (!edited->is_boolean()) return false;
    source.edited = edited->get<bool>();
  }
  out = source;
  return true;
}

// The "layer" members that are present replace what the PCED gave.
bool ReadLayer(const json& layer, Performance& performance) {
  // Writes straight into the caller's Performance, so a false return can leave earlier members
  // already replaced. ReadPerformanceJson passes its local copy and discards it on false.
  if (!layer.is_object()) return false;
  if (const json* pan = FindJsonMember(layer, "pan")) {
    if (!ReadIntegerArray(*pan, -kPanLimit, kPanLimit, performance.pan)) return false;
  }
  if (const json* voices = FindJsonMember(layer, "voices")) {
    // voices must hold exactly one entry per part. Each part's source is replaced as soon as it is
    // read.
    if (!voices->is_array() || voices->size() != kPerformancePartCount) return false;
    for (int part = 0; part < kPerformancePartCount; ++part) {
      if (!ReadPartSource((*voices)[part], performance.sources[part])) return false;
    }
  }
  if (const json* multiTimbral = FindJsonMember(layer, "multiTimbral")) {
    if (!multiTimbral->is_boolean()) return false;
    performance.multiTimbral = multiTimbral->get<bool>();
  }
  if (const json* lfoOwn = FindJsonMember(layer, "lfoOwn")) {
    if (!ReadBoolArray(*lfoOwn, performance.lfoOwn)) return false;
  }
  if (const json* maxNotes = FindJsonMember(layer, "maxNotes")) {
    // The counts are gathered in a local array first, so one bad entry leaves every part's
    // maxNotes untouched. Each entry only has to lie in 0..kMaxPartNotes on its own; the total is
    // checked by the validation below.
    std::array<uint8_t, kPerformancePartCount> notes{};
    if (!ReadIntegerArray(*maxNotes, 0, kMaxPartNotes, notes)) return false;
    for (int part = 0; part < kPerformancePartCount; ++part) performance.common.parts[part].maxNotes = notes[part];
    // The unscaled counts are bounded by the 32-voice limit.
    if (!ValidatePerformance(performance)) return false;
  }
  return true;
}

// Built member by member: an initializer list makes a JSON array of each
// key and value first, and a vector grown by pushing reallocates; either
// would cost allocations on every save of the host state.
json LayerToJson(const Performance& performance) {
  json voices = json::array();
  // Reserving space for all parts up front means the array grows once and not on each push_back.
  voices.get_ref<json::array_t&>().reserve(kPerformancePartCount);
  std::array<int, kPerformancePartCount> pan{};
  std::array<int, kPerformancePartCount> maxNotes{};
  for (int part = 0; part < kPerformancePartCount; ++part) {
    const PartSource& source = performance.sources[part];
    json voice = json::object();
    voice["edited"] = source.edited;
    voice["hardwareName"] = std::string(PartSourceHardwareName(source));
    voice["path"] = std::string(PartSourcePath(source));
    voices.push_back(std::move(voice));
    pan[part] = performance.pan[part];
    maxNotes[part] = performance.common.parts[part].maxNotes;
  }
  json layer = json::object();
  // Keys are inserted in alphabetical order. This matches the order LayerText writes, so both
  // writers produce the same members in the same order.
  layer["lfoOwn"] = performance.lfoOwn;
  layer["maxNotes"] = maxNotes;
  layer["multiTimbral"] = performance.multiTimbral;
  layer["pan"] = pan;
  layer["voices"] = std::move(voices);
  return layer;
}

// Writes the flags as a JSON array without spaces, as the compact dump does.
void AppendBools(std::string& text, const std::array<bool, kPerformancePartCount>& values) {
  text += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text += ',';
    text += values[i] ? "true" : "false";
  }
  text += ']';
}

// LayerToJson's compact dump, written straight into the text: every save of
// the host state writes the layer, and its tree cost some fifty allocations.
// Members in key order, as the library keeps them.
std::string LayerText(const Performance& performance, json::error_handler_t strings) {
  // This mirrors LayerToJson. Any change to a key, a value or the key order must be made in both,
  // or the text writer and the tree writer disagree.
  std::array<int, kPerformancePartCount> pan{};
  std::array<int, kPerformancePartCount> maxNotes{};
  for (int part = 0; part < kPerformancePartCount; ++part) {
    pan[part] = performance.pan[part];
    maxNotes[part] = performance.common.parts[part].maxNotes;
  }
  std::string text;
  // A reserve of 1024 bytes covers the fixed members and short strings. Long paths can still make
  // the string grow.
  text.reserve(1024);
  text += "{\"lfoOwn\":";
  AppendBools(text, performance.lfoOwn);
  text += ",\"maxNotes\":";
  text += JsonIntegerArrayText(maxNotes);
  text += ",\"multiTimbral\":";
  text += performance.multiTimbral ? "true" : "false";
  text += ",\"pan\":";
  text += JsonIntegerArrayText(pan);
  text += ",\"voices\":[";
  for (int part = 0; part < kPerformancePartCount; ++part) {
    const PartSource& source = performance.sources[part];
    if (part != 0) text += ',';
    text += "{\"edited\":";
    text += source.edited ? "true" : "false";
    text += ",\"hardwareName\":";
    // strings decides how names that are not valid UTF-8 are written, as dump() would with the
    // same handler.
    AppendJsonString(text, PartSourceHardwareName(source), strings);
    text += ",\"path\":";
    AppendJsonString(text, PartSourcePath(source), strings);
    text += '}';
  }
  text += "]}";
  return text;
}

}  // namespace

bool EncodePerformanceData(const Performance& performance, std::span<std::uint8_t, kPerformanceDataSize> out) {
  // The buffer is zeroed before validation, so it is all zeros even on the early false. Regions
  // nothing writes, such as a tuning table whose flag is clear, stay zero.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (!ValidatePerformance(performance)) return false;
  out[kPerformanceDataLayoutVersion] = 1;
  out[kPerformanceDataControlChange] = static_cast<std::uint8_t>(performance.controlChangeReceive);
  out[kPerformanceDataPitchBend] = static_cast<std::uint8_t>(performance.pitchBendReceive);
  // The flag byte is the OR of the two bits: only the octave table valid gives 1, only the full
  // table gives 2, and both give 3, which equals the kMaxTableFlags limit the reader accepts.
  out[kPerformanceDataTableFlags] = static_cast<std::uint8_t>((performance.tuning.octaveValid ? kTableFlagOctave : 0) |
                                                              (performance.tuning.fullValid ? kTableFlagFull : 0));
  // The PCED is encoded from PerformanceCommonForHardware, not from performance.common directly.
  // Its failure is the only false after validation, because the effect and voice writers return
  // nothing.
  if (!EncodePced(PerformanceCommonForHardware(performance), out.subspan<kPerformanceDataPced, kPcedSize>())) {
    return false;
  }
  EffectDataToSysEx(performance.effectData, out.subspan<kPerformanceDataEffect, kEffectBlockSize>());
  PartVoicesAsBytes(performance, out.subspan<kPerformanceDataVoices, kPartVoiceBytesSize>());
  // Each tuning table fills its region up to the next offset. The octave table gets 1025 - 1001 =
  // 24 bytes and the full table gets 1281 - 1025 = 256 bytes.
  if (performance.tuning.octaveValid) {
    EncodeOctaveMicroTune(performance.tuning, out.data() + kPerformanceDataOctaveTune,
                          kPerformanceDataFullTune - kPerformanceDataOctaveTune);
  }
  if (performance.tuning.fullValid) {
    EncodeFullMicroTune(performance.tuning.microTuneFull, out.data() + kPerformanceDataFullTune,
                        kPerformanceDataSize - kPerformanceDataFullTune);
  }
  return true;
}

bool DecodePerformanceData(std::span<const std::uint8_t, kPcedSize> pced,
                           std::span<const std::uint8_t, kEffectBlockSize> effect,
                           std::span<const std::uint8_t, kPartVoiceBytesSize> voices, Performance& out) {
  // Starts from a default Performance. Fields these blocks do not carry, such as tuning, the
  // receive selectors, the program table and the sources, keep their defaults until the caller
  // fills them.
  Performance performance;
  if (!DecodePced(pced.data(), pced.size(), performance.common)) return false;
  if (!DecodeEffectData(effect.data(), effect.size(), performance.effectData)) return false;
  for (int part = 0; part < kPerformancePartCount; ++part) {
    for (int i = 0; i < kVoiceParamCount; ++i) {
      // Voice bytes are laid out part after part, kVoiceParamCount per part, so parameter i of
      // part p sits at p * kVoiceParamCount + i. Each byte is checked against its own row's range.
      const int value = voices[static_cast<std::size_t>(part * kVoiceParamCount + i)];
      if (value < VoiceParamMin(i) || value > VoiceParamMax(i)) return false;
      performance.partVoices[part].values[i] = value;
    }
    // Pans are derived from the decoded output assigns, so a document without a layer still gets
    // pans. A layer pan array later overrides them.
    performance.pan[part] = static_cast<int8_t>(OutputAssignToPan(performance.common.parts[part].outputAssign));
  }
  out = performance;
  return true;
}

bool WritePerformanceJson(const Performance& performance, json& out) {
  std::array<std::uint8_t, kPerformanceDataSize> data{};
  // Encoding comes first, so an invalid Performance returns false before out is touched.
  if (!EncodePerformanceData(performance, data)) return false;
  std::array<int, kProgramTableSize> programTable{};
  std::copy(performance.programTable.begin(), performance.programTable.end(), programTable.begin());
  json written = json::object();
  written["data"] = data;
  written["format"] = kPerformanceDocumentFormat;
  written["layer"] = LayerToJson(performance);
  written["programTable"] = programTable;
  // The object is moved into out only after every member has been built.
  out = std::move(written);
  return true;
}

bool WritePerformanceJsonText(const Performance& performance, json::error_handler_t strings, std::string& text) {
  std::array<std::uint8_t, kPerformanceDataSize> data{};
  if (!EncodePerformanceData(performance, data)) return false;
  // Members are added in the same alphabetical order as the tree writer, so the text matches its
  // compact dump.
  JsonObjectText written(strings);
  written.AddWritten("data", JsonIntegerArrayText(data));
  written.Add("format", kPerformanceDocumentFormat);
  written.AddWritten("layer", LayerText(performance, strings));
  written.AddWritten("programTable", JsonIntegerArrayText(performance.programTable));
  text = written.Text();
  return true;
}

bool ReadPerformanceJson(const json& document, Performance& out) {
  if (!document.is_object()) return false;
  const json* format = FindJsonMember(document, "format");
  int64_t formatValue = 0;
  // format must equal kPerformanceDocumentFormat exactly. A missing member, a value that is not an
  // integer, or any other number refuses the document.
  if (format == nullptr || !JsonIntegerInRange(*format, kPerformanceDocumentFormat, kPerformanceDocumentFormat, formatValue)) {
    return false;
  }
  const json* dataValue = FindJsonMember(document, "data");
  std::array<std::uint8_t, kPerformanceDataSize> data{};
  // data must hold exactly kPerformanceDataSize integers, each in 0..255, before any byte is
  // interpreted.
  if (dataValue == nullptr || !ReadIntegerArray(*dataValue, 0, 255, data)) return false;

  // Only layout 1 is accepted, and both receive selectors must not exceed kMaxReceiveSelector. The
  // flag byte may use only bits 1 and 2, so any value of 4 or more is refused.
  if (data[kPerformanceDataLayoutVersion] != 1 || data[kPerformanceDataControlChange] > kMaxReceiveSelector ||
      data[kPerformanceDataPitchBend] > kMaxReceiveSelector || data[kPerformanceDataTableFlags] > kMaxTableFlags) {
    return false;
  }

  const std::span<const std::uint8_t, kPerformanceDataSize> bytes(data);
  Performance performance;
  if (!DecodePerformanceData(bytes.subspan<kPerformanceDataPced, kPcedSize>(),
                             bytes.subspan<kPerformanceDataEffect, kEffectBlockSize>(),
                             bytes.subspan<kPerformanceDataVoices, kPartVoiceBytesSize>(), performance)) {
    return false;
  }
  // The selectors are set here because DecodePerformanceData builds a fresh Performance that does
  // not carry them.
  performance.controlChangeReceive = data[kPerformanceDataControlChange];
  performance.pitchBendReceive = data[kPerformanceDataPitchBend];

  // A clear flag leaves its table invalid, whatever its bytes hold.
  const int flags = data[kPerformanceDataTableFlags];
  // The octave table goes through LoadOctaveMicroTune, which works on the whole tuning. The full
  // table is decoded into microTuneFull and marked valid explicitly below.
  if ((flags & kTableFlagOctave) != 0 &&
      !LoadOctaveMicroTune(performance.tuning, data.data() + kPerformanceDataOctaveTune,
                           kPerformanceDataFullTune - kPerformanceDataOctaveTune)) {
    return false;
  }
  if ((flags & kTableFlagFull) != 0) {
    if (!DecodeFullMicroTune(data.data() + kPerformanceDataFullTune, kPerformanceDataSize - kPerformanceDataFullTune,
                             performance.tuning.microTuneFull)) {
      return false;
    }
    performance.tuning.fullValid = true;
  }
  // Validation covers the state built from the data bytes. The layer that follows triggers another
  // validation only when it replaces maxNotes.
  if (!ValidatePerformance(performance)) return false;

  // programTable and layer are optional. When they are absent, the values from the data bytes and
  // the defaults stay.
  if (const json* programTable = FindJsonMember(document, "programTable")) {
    if (!ReadIntegerArray(*programTable, 0, kMaxProgramTableEntry, performance.programTable)) return false;
  }
  if (const json* layer = FindJsonMember(document, "layer")) {
    if (!ReadLayer(*layer, performance)) return false;
  }
  out = performance;
  return true;
}

bool LoadPerformanceFile(const std::filesystem::path& path, Performance& performance, json& document,
                         std::string& error) {
  json read;
  std::string readError;
  if (!ReadJsonFile(path, read, readError)) {
    // An empty message from ReadJsonFile is replaced by a generic one, so the user always sees
    // some text.
    error = readError.empty() ? "Failed to read Performance state" : readError;
    return false;
  }
  Performance decoded;
  // The Performance is decoded into a local, and both outputs are assigned only after the whole
  // read has succeeded.
  if (!ReadPerformanceJson(read, decoded)) {
    error = "Invalid or incomplete Performance state";
    return false;
  }
  performance = decoded;
  document = std::move(read);
  return true;
}

bool SavePerformanceFile(const std::filesystem::path& path, const Performance& performance, const json& effects,
                         double patchVolumeDb, std::string& error) {
  json document;
  // The Performance part is written first, so a Performance that fails validation never reaches
  // the file. effects and patch are added afterwards, and ReadPerformanceJson ignores both.
  if (!WritePerformanceJson(performance, document)) {
    error = "No valid Performance is loaded";
    return false;
  }
  document["effects"] = effects;
  document["patch"] = PatchToJson(patchVolumeDb);
  std::string writeError;
  if (!WriteJsonFile(path, document, writeError)) {
    error = writeError.empty() ? "Failed to save Performance state" : writeError;
    return false;
  }
  return true;
}

}  // namespace tarn
