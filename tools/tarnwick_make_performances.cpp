// Builds Performance files from a plan: which voice file each part plays,
// its key range, notes, channel, detune, shift, volume and pan, and the
// TX81Z effect (delay, pan or chord) and effect chain of the whole. The
// factory generator (tools/factory/make_factory_voices.py) writes the plan;
// this tool packs it into the Performance record and its file format, which
// only the program's own code knows how to write.
//
//   tarnwick_make_performances VOICES_FOLDER OUT_FOLDER < plan.json
//
// The plan is a JSON array of {"path": "Category/Name.twp", "name": up to
// ten characters, "multiTimbral", "effect": 0 off / 1 delay / 2 pan /
// 3 chord, "delay": {"time", "shift", "feedback", "level"}, "pan":
// {"direction", "select", "range"}, "chord": [12 x up to 4 semitone
// offsets], "effects": the effect chain, "volumeDb", "parts": [{"voice":
// library path, "notes", "channel", "low", "high", "detune", "shift",
// "volume", "pan", "output" (the pan's side when left out), "lfo"}]}.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "core/base/JsonIo.h"
#include "patch/PerformanceFile.h"
#include "patch/PerformanceValidation.h"
#include "patch/VoiceFile.h"

namespace {

using nlohmann::json;
using tarn::Performance;

int Fail(const std::string& message) {
  std::fprintf(stderr, "tarnwick_make_performances: %s\n", message.c_str());
  return 1;
}

uint8_t Byte(const json& object, const char* key, int fallback) {
  return static_cast<uint8_t>(object.value(key, fallback));
}

bool BuildPerformance(const json& plan, const std::filesystem::path& voicesFolder, Performance& p,
                      std::string& error) {
  p = Performance{};
  const std::string name = plan.value("name", std::string("Perf"));
  std::fill(p.common.name.begin(), p.common.name.end(), ' ');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), tarn::kPerformanceNameLength), p.common.name.begin());
  p.multiTimbral = plan.value("multiTimbral", false);
  p.common.effectSelect = Byte(plan, "effect", 0);
  const json delay = plan.value("delay", json::object());
  p.effectData.delayTime = Byte(delay, "time", 0);
  p.effectData.delayPitchShift = Byte(delay, "shift", 24);
  p.effectData.delayFeedback = Byte(delay, "feedback", 0);
  p.effectData.delayLevel = Byte(delay, "level", 99);
  const json pan = plan.value("pan", json::object());
  p.effectData.panDirection = Byte(pan, "direction", 0);
  p.effectData.panSelect = Byte(pan, "select", 0);
  p.effectData.panRange = Byte(pan, "range", 0);
  if (plan.contains("chord")) {
    for (std::size_t key = 0; key < plan["chord"].size() && key < tarn::kChordKeyCount; ++key) {
      const json& notes = plan["chord"][key];
      for (std::size_t n = 0; n < notes.size() && n < tarn::kChordNotesPerKey; ++n) {
        p.effectData.chordNotes[key][n] = static_cast<uint8_t>(24 + notes[n].get<int>());
      }
    }
  }

  const json& parts = plan.at("parts");
  for (int part = 0; part < tarn::kPerformancePartCount; ++part) {
    tarn::PerformancePart& pp = p.common.parts[part];
    pp = tarn::PerformancePart{};
    pp.maxNotes = 0;
    pp.receiveChannel = static_cast<uint8_t>(part);
    pp.lfoSelect = 3;
    p.lfoOwn[part] = true;
    tarn::SetPartSourcePath(p.sources[part].path, "builtin:init");
    tarn::SetVoiceDefaults(p.partVoices[part]);
    if (static_cast<std::size_t>(part) >= parts.size()) continue;
    const json& plannedPart = parts[static_cast<std::size_t>(part)];
    pp.maxNotes = Byte(plannedPart, "notes", 1);
    pp.receiveChannel = Byte(plannedPart, "channel", p.multiTimbral ? part : 0);
    pp.lowNote = Byte(plannedPart, "low", 0);
    pp.highNote = Byte(plannedPart, "high", 127);
    pp.detune = Byte(plannedPart, "detune", 7);
    pp.noteShift = Byte(plannedPart, "shift", 24);
    pp.volume = Byte(plannedPart, "volume", 99);
    p.pan[part] = static_cast<int8_t>(plannedPart.value("pan", 0));
    // Outputs on the pan's side: a part assigned elsewhere is placed by its
    // assign alone, and its pan would go unheard.
    pp.outputAssign = Byte(plannedPart, "output", tarn::PanToOutputAssign(p.pan[part]));
    pp.lfoSelect = Byte(plannedPart, "lfo", part == 0 ? 1 : part == 1 ? 2 : 3);

    const std::string voicePath = plannedPart.at("voice").get<std::string>();
    json document;
    if (!tarn::LoadVoiceFile(voicesFolder / voicePath, document, error)) return false;
    p.partVoices[part] = tarn::ReadVoiceJson(tarn::GetJsonObject(document, "voice"));
    tarn::SetPartSourcePath(p.sources[part].path, voicePath);
    tarn::SetPartSourceHardwareName(p.sources[part], document.value("name", std::string()));
  }
  if (!tarn::ValidatePerformance(p) || !tarn::MaxNotesFit(p.common, tarn::kMinVoiceLimit)) {
    error = "the plan breaks a rule of the Performance (ranges, or more than eight notes)";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tarnwick_make_performances VOICES_FOLDER OUT_FOLDER < plan.json\n");
    return 2;
  }
  const std::filesystem::path voicesFolder = argv[1];
  const std::filesystem::path outFolder = argv[2];
  const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  const json plans = json::parse(text, nullptr, false);
  if (!plans.is_array()) return Fail("the plan is not a JSON array");

  for (const json& plan : plans) {
    const std::string path = plan.value("path", std::string());
    Performance performance;
    std::string error;
    try {
      if (!BuildPerformance(plan, voicesFolder, performance, error)) return Fail(path + ": " + error);
    } catch (const json::exception& e) {
      return Fail(path + ": " + e.what());
    }
    if (!tarn::SavePerformanceFile(outFolder / path, performance, plan.value("effects", json::object()),
                                   plan.value("volumeDb", 0.0), error)) {
      return Fail(path + ": " + error);
    }
  }
  std::printf("%zu Performances written\n", plans.size());
  return 0;
}
