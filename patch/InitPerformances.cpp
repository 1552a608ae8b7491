/*
 * Builds the five compiled-in Init Performances once and resolves library paths to them.
 * InitPerformance fills a Performance from a short per-part plan, and CompiledText turns it into
 * the document text a file would hold. BuildTable pairs each text with its path, and
 * InitPerformanceTable keeps the result in a function-local static. FindInitPerformance,
 * PresetStem and InitPerformanceEntries serve the library: they map a path to a row, give it a
 * display name, and list the rows.
 */
#include "patch/InitPerformances.h"

#include <algorithm>

#include "patch/PerformanceFile.h"

namespace tarn {

namespace {

using nlohmann::json;

// One planned part: notes becomes maxNotes, channel the receive channel, the note range limits the
// keys it plays, and detune 0..14 has 7 as none.
struct PartPlan {
  int notes;
  int channel;  // 0..15 = MIDI 1..16
  int lowNote;
  int highNote;
  int detune;
};

// Every part plays the default voice from the built-in Init voice, on its own
// LFO; parts left out of the plan stay silent on their own channel.
Performance InitPerformance(const char* name, std::initializer_list<PartPlan> plan, bool numberedVoices) {
  Performance p;
  // The name is space-padded and cut to 10 characters. "Init DUAL" keeps one trailing space, while
  // "Init MONO8" fills the field exactly.
  std::fill(p.common.name.begin(), p.common.name.end(), ' ');
  std::copy(name, name + std::min<size_t>(std::char_traits<char>::length(name), kPerformanceNameLength),
            p.common.name.begin());
  for (int part = 0; part < kPerformancePartCount; ++part) {
    PerformancePart& pp = p.common.parts[part];
    // Each part is first reset and switched off with maxNotes 0 on a channel equal to its index.
    // Part 0 takes LFO 1, part 1 takes LFO 2, and the rest take vibrato.
    pp = PerformancePart{};
    pp.maxNotes = 0;
    pp.receiveChannel = static_cast<uint8_t>(part);
    pp.voiceNumber = static_cast<uint8_t>(numberedVoices ? part : 0);
    pp.lfoSelect = static_cast<uint8_t>(part == 0 ? 1 : part == 1 ? 2 : 3);
    SetPartSourcePath(p.sources[part].path, kBuiltinInitVoicePath);
    p.lfoOwn[part] = true;
  }
  int part = 0;
  // Plan steps fill parts in order from part 0; parts after the last step keep the silent setup
  // above.
  for (const PartPlan& step : plan) {
    PerformancePart& pp = p.common.parts[part++];
    pp.maxNotes = static_cast<uint8_t>(step.notes);
    pp.receiveChannel = static_cast<uint8_t>(step.channel);
    pp.lowNote = static_cast<uint8_t>(step.lowNote);
    pp.highNote = static_cast<uint8_t>(step.highNote);
    pp.detune = static_cast<uint8_t>(step.detune);
  }
  // All five rows are built with multiTimbral false.
  p.multiTimbral = false;
  return p;
}

// The document as compiled in: a voice element names no hardware name.
std::string CompiledText(const Performance& performance) {
  json document;
  // If the Performance cannot be written, the row's text is empty.
  if (!WritePerformanceJson(performance, document)) return {};
  for (json& voice : document["layer"]["voices"]) voice.erase("hardwareName");
  return document.dump();
}

std::array<InitPerformanceRow, kInitPerformanceCount> BuildTable() {
  // 7 is the detune field's none. DUAL's second part uses 9, two steps from the first part.
  constexpr int kNone = 7;
  const Performance dual = InitPerformance("Init DUAL", {{4, 0, 0, 127, kNone}, {4, 0, 0, 127, 9}}, false);
  const Performance mono8 = InitPerformance(
      "Init MONO8",
      {{1, 0, 0, 127, kNone}, {1, 1, 0, 127, kNone}, {1, 2, 0, 127, kNone}, {1, 3, 0, 127, kNone},
       {1, 4, 0, 127, kNone}, {1, 5, 0, 127, kNone}, {1, 6, 0, 127, kNone}, {1, 7, 0, 127, kNone}},
      true);
  const Performance poly4 = InitPerformance(
      "Init POLY4", {{2, 0, 0, 127, kNone}, {2, 1, 0, 127, kNone}, {2, 2, 0, 127, kNone}, {2, 3, 0, 127, kNone}},
      true);
  const Performance single = InitPerformance("Init", {{8, 0, 0, 127, kNone}}, false);
  // Both SPLIT parts listen on channel 0: part 0 plays notes 60..127 and part 1 plays notes 0..59.
  const Performance split = InitPerformance("Init SPLIT", {{4, 0, 60, 127, kNone}, {4, 0, 0, 59, kNone}}, false);
  // The rows are in path order, and kInitSingleRow (3) must stay the position of the SINGLE row.
  return {{
      {"- Initialize/Init DUAL.twp", CompiledText(dual)},
      {"- Initialize/Init MONO8.twp", CompiledText(mono8)},
      {"- Initialize/Init POLY4.twp", CompiledText(poly4)},
      {kInitSinglePath, CompiledText(single)},
      {"- Initialize/Init SPLIT.twp", CompiledText(split)},
  }};
}

}  // namespace

const std::array<InitPerformanceRow, kInitPerformanceCount>& InitPerformanceTable() {
  static const std::array<InitPerformanceRow, kInitPerformanceCount> table = BuildTable();
  return table;
}

std::optional<int> FindInitPerformance(std::string_view path) {
  // Both aliases resolve to the SINGLE row before the table is searched. Every comparison is exact
  // bytes.
  if (path == kBuiltinInitVoicePath || path == "- Initialize/Init.twp") return kInitSingleRow;
  const auto& table = InitPerformanceTable();
  for (int row = 0; row < kInitPerformanceCount; ++row) {
    if (table[row].path == path) return row;
  }
  return std::nullopt;
}

std::string PresetStem(std::string_view path) {
  // Example: "- Initialize/Init DUAL.twp" gives "Init DUAL". Requiring dot > 0 keeps a name such
  // as ".twp" whole, and "folder/" falls to "Init".
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? std::string("Init") : std::string(name);
}

bool InitPerformanceEntries(json& value) {
  // A value that is neither null nor an array is refused before any change. An existing array
  // keeps its entries, and the rows are appended after them.
  if (!value.is_null() && !value.is_array()) return false;
  if (value.is_null()) value = json::array();
  for (const InitPerformanceRow& row : InitPerformanceTable()) {
    value.push_back({{"isBuiltin", true}, {"name", PresetStem(row.path)}, {"path", row.path}});
  }
  return true;
}

}  // namespace tarn
