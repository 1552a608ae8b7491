#include "tools/factory/measure/FactoryMeasurement.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "patch/InitPerformances.h"
#include "patch/PerformanceFile.h"
#include "patch/VoiceFile.h"
#include "tools/factory/measure/AudioFile.h"
#include "tools/factory/measure/EchoesHeard.h"
#include "tools/factory/measure/Loudness.h"
#include "tools/factory/measure/NotesHeard.h"
#include "tools/factory/measure/RenderRunner.h"
#include "tools/factory/measure/Scripts.h"
#include "tools/factory/measure/StrikeTimes.h"

namespace tarn::factory {

namespace fs = std::filesystem;

namespace {

// A phrase has fallen quiet once it stays at or under this (linear).
const double kQuietLevel = std::pow(10.0, kQuietDbfs / 20.0);

constexpr int kCarrierMasks[8] = {0b0001, 0b0001, 0b0001, 0b0001, 0b0101, 0b0111, 0b0111, 0b1111};

// A folder of its own, removed with this object: in memory (/dev/shm) where
// the system has it, else under the temporary folder. The renders write
// their files and the render tool its scratch library there, and a file
// in memory costs no wait for the disk when it is flushed.
class WorkFolder {
 public:
  bool Make(std::string& error) {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = PathToUtf8(base / "tarnwick-factory-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a temporary folder (" + std::string(std::strerror(errno)) + ")";
      return false;
    }
    mPath = pattern;
    return true;
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (!mPath.empty()) fs::remove_all(mPath, ignored);
  }
  const fs::path& Path() const { return mPath; }

 private:
  fs::path mPath;
};

// Factory presets in table order: "Voices/<Category>/<Name>.twv" and
// "Performances/<Category>/<Name>.twp".
std::vector<std::string> ListPresets(const fs::path& factory) {
  std::vector<std::string> paths;
  for (const auto& [kind, extension] : {std::pair{"Voices", ".twv"}, std::pair{"Performances", ".twp"}}) {
    std::error_code ec;
    for (const auto& category : fs::directory_iterator(factory / kind, ec)) {
      if (!category.is_directory()) continue;
      for (const auto& file : fs::directory_iterator(category.path(), ec)) {
        if (file.is_regular_file() && file.path().extension() == extension) {
          paths.push_back(std::string(kind) + "/" + PathToUtf8(category.path().filename()) + "/" +
                          PathToUtf8(file.path().filename()));
        }
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A number inside one of the document's objects; 0 when there is none.
double NumberIn(const nlohmann::json& document, const std::string& object, std::string_view key) {
  const nlohmann::json members = GetJsonObject(document, object);
  const nlohmann::json* number = FindJsonNumber(members, key);
  return number != nullptr ? number->get<double>() : 0.0;
}

bool CarriersDetuned(const nlohmann::json& voice) {
  const nlohmann::json* algorithm = FindJsonMember(voice, "voice.algorithm");
  const int mask =
      kCarrierMasks[algorithm != nullptr && algorithm->is_number_integer() ? std::clamp(algorithm->get<int>(), 0, 7)
                                                                           : 0];
  for (int op = 1; op <= 4; ++op) {
    const nlohmann::json* detune = FindJsonMember(voice, "op" + std::to_string(op) + ".detune");
    if ((mask >> (op - 1) & 1) && detune != nullptr && detune->is_number_integer() && detune->get<int>() != 3) {
      return true;
    }
  }
  return false;
}

// The voice as part 1 of Init SINGLE, as loading it into a part makes it.
bool WritePartPerformance(const nlohmann::json& document, const std::string& name, const fs::path& file,
                          std::string& error) {
  Performance performance;
  const nlohmann::json init = nlohmann::json::parse(InitPerformanceTable()[kInitSingleRow].text, nullptr, false);
  if (!ReadPerformanceJson(init, performance)) {
    error = "the built-in Init SINGLE does not read";
    return false;
  }
  performance.partVoices[0] = ReadVoiceJson(GetJsonObject(document, "voice"));
  SetPartSourcePath(performance.sources[0].path, name);
  return SavePerformanceFile(file, performance, nlohmann::json::object(), 0.0, error);
}

// Every part's C-E-G at velocity 100, moved by octaves into its key range,
// on its channel (all on channel 1 when the Performance is not
// multi-timbral, where every part hears every channel).
std::string FullestChordScript(const Performance& performance) {
  std::set<std::pair<int, int>> notes;
  for (const PerformancePart& part : performance.common.parts) {
    if (part.maxNotes == 0) continue;
    int root = 60;
    while (root < part.lowNote && root + 12 <= 120) root += 12;
    while (root + 7 > part.highNote && root - 12 >= 0) root -= 12;
    const int channel = performance.multiTimbral && part.receiveChannel < 16 ? part.receiveChannel + 1 : 1;
    for (int offset : {0, 4, 7}) notes.insert({channel, root + offset});
  }
  std::string script;
  char line[64];
  for (const auto& [channel, note] : notes) {
    std::snprintf(line, sizeof line, "%.3f on %d %d %d\n", kChordOn, note, kChordVelocity, channel);
    script += line;
  }
  for (const auto& [channel, note] : notes) {
    std::snprintf(line, sizeof line, "%.3f off %d %d\n", kChordOff, note, channel);
    script += line;
  }
  std::snprintf(line, sizeof line, "%.3f end\n", kChordEnd);
  return script + line;
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The renders of a preset: a job's owner is made of the preset's index,
// the kind of render and, for the two-hand phrases, which of their strikes
// (kMoments: the moments only some phrases are struck at, in one render).
enum Render { kChord = 0, kDry, kPart, kSwell, kFullest, kHands, kEchoes, kMoments, kRenderKinds };

int Owner(int preset, Render kind, int strike = 0) { return (preset * kRenderKinds + kind) * kStrikeTimes + strike; }
int OwnerPreset(int owner) { return owner / kStrikeTimes / kRenderKinds; }
int OwnerKind(int owner) { return owner / kStrikeTimes % kRenderKinds; }

// The channels (1..16) the two-hand phrases are played on: every part's in a
// multi-timbral Performance (an omni part's as channel 1), else channel 1.
std::vector<int> PhraseChannels(const Performance& performance) {
  std::set<int> channels;
  for (const PerformancePart& part : performance.common.parts) {
    if (part.maxNotes == 0) continue;
    channels.insert(performance.multiTimbral && part.receiveChannel < 16 ? part.receiveChannel + 1 : 1);
  }
  if (channels.empty()) channels.insert(1);
  return {channels.begin(), channels.end()};
}

RenderJob Job(const fs::path& preset, const fs::path& script, const std::string& out, int owner) {
  RenderJob job;
  job.preset = preset;
  job.script = script;
  job.out = out;
  job.owner = owner;
  return job;
}

}  // namespace

bool MeasureFactory(const fs::path& renderTool, const fs::path& factoryFolder, int parallel, Measurement& measurement,
                    std::string& error) {
  const auto started = std::chrono::steady_clock::now();
  measurement = Measurement{};
  const std::vector<std::string> paths = ListPresets(factoryFolder);
  if (paths.empty()) {
    error = PathToUtf8(factoryFolder) + ": no factory presets (Voices/<Category>/*.twv, Performances/<Category>/*.twp)";
    return false;
  }
  WorkFolder work;
  if (!work.Make(error)) return false;
  const fs::path chordScript = work.Path() / "chord.txt";
  const fs::path dryScript = work.Path() / "dry.txt";
  const fs::path partScript = work.Path() / "part.txt";
  const fs::path swellScript = work.Path() / "swell.txt";
  if (!WriteFileAtomically(chordScript, ChordScript(), error) || !WriteFileAtomically(dryScript, DryScript(), error) ||
      !WriteFileAtomically(partScript, PartScript(), error) ||
      !WriteFileAtomically(swellScript, SwellScript(), error)) {
    return false;
  }

  std::vector<PresetResult>& results = measurement.presets;
  std::vector<RenderJob> jobs;
  std::vector<nlohmann::json> voiceDocuments;
  std::vector<std::string> voiceNames;
  std::vector<int> voiceIndexes;
  std::map<std::string, std::string> performanceContents;  // everything but the name -> its path
  std::map<int, std::vector<int>> phraseChannels;          // a Performance's index -> its phrases' channels
  std::map<int, PhraseRender> phraseRenders;               // a job's owner -> the phrases it plays
  for (const std::string& path : paths) {
    PresetResult r;
    r.path = path;
    const std::size_t slash = path.find('/');
    r.category = path.substr(slash + 1, path.rfind('/') - slash - 1);
    r.name = PresetStem(path);
    r.voice = path.starts_with("Voices/");
    const int index = static_cast<int>(results.size());
    const fs::path file = factoryFolder / fs::path(std::u8string(path.begin(), path.end()));
    const std::string prefix = work.Path().string() + "/" + std::to_string(index);
    if (r.voice) {
      nlohmann::json document;
      if (!LoadVoiceFile(file, document, r.renderError)) {
        results.push_back(std::move(r));
        continue;
      }
      r.pitched = std::none_of(std::begin(kUnpitchedCategories), std::end(kUnpitchedCategories),
                               [&](const char* c) { return r.category == c; });
      r.carriersDetuned = CarriersDetuned(GetJsonObject(document, "voice"));
      r.glides = NumberIn(document, "voice", "voice.portamento_time") > 0.0;
      r.patchVolumeDb = NumberIn(document, "patch", "volumeDb");
      const fs::path partFile = prefix + "-part.twp";
      if (!WritePartPerformance(document, path.substr(slash + 1), partFile, r.renderError)) {
        results.push_back(std::move(r));
        continue;
      }
      jobs.push_back(Job(file, chordScript, prefix + "-chord.wav", Owner(index, kChord)));
      jobs.push_back(Job(file, dryScript, prefix + "-dry.wav", Owner(index, kDry)));
      jobs.push_back(Job(partFile, partScript, prefix + "-part.wav", Owner(index, kPart)));
      voiceDocuments.push_back(std::move(document));
      voiceNames.push_back(r.name);
      voiceIndexes.push_back(index);
    } else {
      r.pitched = false;
      Performance performance;
      nlohmann::json document;
      if (!LoadPerformanceFile(file, performance, document, r.renderError)) {
        results.push_back(std::move(r));
        continue;
      }
      r.patchVolumeDb = NumberIn(document, "patch", "volumeDb");
      r.pans = performance.common.effectSelect == 2;
      r.delays = performance.common.effectSelect == 1;
      Performance unnamed = performance;
      unnamed.common.name.fill(' ');
      nlohmann::json contents;
      if (WritePerformanceJson(unnamed, contents)) {
        contents["effects"] = GetJsonObject(document, "effects");
        const auto [earlier, first] = performanceContents.emplace(contents.dump(), path);
        if (!first) r.sameAs = earlier->second;
      }
      const std::vector<int> channels = PhraseChannels(performance);
      // The notes its voices play in full hands, read from the engine.
      for (const PerformancePart& part : performance.common.parts) {
        if (part.maxNotes > 0) r.partVoices.push_back(part.maxNotes);
      }
      r.voicesLeftOver = VoicesLeftOver(performance);
      r.hands.resize(std::size(kCountedHands));
      for (std::size_t h = 0; h < r.hands.size(); ++h) {
        if (!CountNotesHeard(performance, channels, kCountedHands[h].notes, r.hands[h], r.renderError)) break;
      }
      if (!r.renderError.empty()) {
        results.push_back(std::move(r));
        continue;
      }
      // Its chord as a voice's, on every part's channel when it is
      // multi-timbral, as the two-hand phrases.
      if (!WriteFileAtomically(prefix + "-chord.txt", ChordScript(channels), r.renderError) ||
          !WriteFileAtomically(prefix + "-swell.txt", SwellScript(channels), r.renderError) ||
          !WriteFileAtomically(prefix + "-fullest.txt", FullestChordScript(performance), r.renderError)) {
        results.push_back(std::move(r));
        continue;
      }
      jobs.push_back(Job(file, prefix + "-chord.txt", prefix + "-chord.wav", Owner(index, kChord)));
      jobs.push_back(Job(file, prefix + "-fullest.txt", prefix + "-fullest.wav", Owner(index, kFullest)));
      // One note and the echoes its delay settings give it, on the lowest
      // of its parts' channels, until the last of them has been heard.
      if (r.delays) {
        const int given = EchoesGiven(performance.effectData, kEchoVelocity);
        r.echoOnsets = EchoOnsets(performance.effectData, DelayTickSamples(performance), given);
        const double end = kEchoNoteOff + (r.echoOnsets.empty() ? 0.0 : r.echoOnsets.back()) + 2 * kEchoWindow;
        if (!WriteFileAtomically(prefix + "-echoes.txt", EchoScript(channels.front(), end), r.renderError)) {
          results.push_back(std::move(r));
          continue;
        }
        jobs.push_back(Job(file, prefix + "-echoes.txt", prefix + "-echoes.wav", Owner(index, kEchoes)));
      }
      // Every two-hand phrase struck at each of the first kStrikeTimes
      // delays, one render a delay; only these renders are repeated. The
      // first strike comes first: it tells how long the others give each
      // phrase to ring.
      r.strikeSpan = StrikeSpan(SlowestModulationSeconds(performance, GetJsonObject(document, "effects")));
      r.strikeDelays = StrikeDelays(r.strikeSpan);
      r.phrases.resize(std::size(kHandsPhrases));
      for (std::size_t i = 0; i < r.phrases.size(); ++i) {
        const std::size_t strikes = std::min<std::size_t>(kHandsPhrases[i].strikes, r.strikeDelays.size());
        r.phrases[i].peaks.assign(strikes, 0.0);
        r.phrases[i].tails.assign(strikes, 0.0);
      }
      const std::string stem = prefix + "-hands-0";
      const PhraseRender first = EveryPhrase(0, r.strikeDelays[0], kFirstPhraseRing);
      if (WriteFileAtomically(stem + ".txt", HandsScript(channels, first), r.renderError)) {
        jobs.push_back(Job(file, stem + ".txt", stem + ".wav", Owner(index, kHands, 0)));
        phraseRenders[jobs.back().owner] = first;
        phraseChannels[index] = channels;
      }
    }
    results.push_back(std::move(r));
  }

  // The renders of a preset fill different members of its result (each
  // phrase render its strikes' peaks); only a failure, which any of them
  // may report, is shared. A swell's render comes after the chord's.
  std::mutex errors;
  const auto analyse = [&](RenderJob& job) {
    PresetResult& r = results[static_cast<std::size_t>(OwnerPreset(job.owner))];
    // One buffer a thread, kept from render to render (ReadRenderedWav).
    thread_local StereoBuffer audio;
    int rate = 0;
    std::string failure = job.error;
    if (job.ok && !ReadRenderedWav(job.out, audio, rate, failure)) job.ok = false;
    if (job.ok && rate != static_cast<int>(kMeasureRate)) {
      job.ok = false;
      failure = "rendered at " + std::to_string(rate) + " Hz";
    }
    std::error_code ignored;
    fs::remove(job.out, ignored);
    if (!job.ok) {
      std::lock_guard<std::mutex> lock(errors);
      if (r.renderError.empty()) r.renderError = failure;
      return;
    }
    switch (OwnerKind(job.owner)) {
      case kChord:
        r.chord = AnalyseChord(audio, kChordOn, kChordOff);
        break;
      case kDry:
        r.dry = AnalyseDry(audio, r.glides);
        break;
      case kPart:
        r.part = AnalyseChord(audio, kChordOn, kPartOff);
        break;
      case kSwell: {
        const ChordFigures swell = AnalyseChord(audio, kChordOn, kSwellOff);
        r.swells = true;
        r.chord.loudnessLufs = std::max(r.chord.loudnessLufs, swell.loudnessLufs);
        r.chord.loudestLufs = std::max(r.chord.loudestLufs, swell.loudestLufs);
        r.chord.peak = std::max(r.chord.peak, swell.peak);
        break;
      }
      case kFullest:
        r.fullest = AnalyseChord(audio, kChordOn, kChordOff);
        break;
      case kEchoes:
        r.echoes = CountEchoesHeard(audio, r.echoOnsets);
        break;
      case kHands:
      case kMoments: {
        const PhraseRender& render = phraseRenders.at(job.owner);
        for (std::size_t n = 0; n < render.strikes.size(); ++n) {
          const PhraseStrike& strike = render.strikes[n];
          const double end = n + 1 < render.strikes.size() ? render.strikes[n + 1].onset : render.end;
          const PhraseTake take = AnalysePhrase(audio, strike.onset, strike.onset + kPhraseHold, end, kQuietLevel);
          PhraseFigures& phrase = r.phrases[static_cast<std::size_t>(strike.phrase)];
          phrase.peaks[static_cast<std::size_t>(strike.strike)] = take.peak;
          phrase.tails[static_cast<std::size_t>(strike.strike)] = take.tail;
          if (strike.strike == 0) {
            phrase.heldRms = take.rms;
            phrase.quietAfter = take.quietAfter;
          }
        }
        break;
      }
    }
  };
  RunRenders(renderTool, work.Path(), jobs, parallel, analyse);
  measurement.renders = static_cast<int>(jobs.size());

  // A chord that still swelled when let go is held again, longer; a
  // Performance's phrases are struck at their other moments, each given as
  // long to ring as the first strike's phrases took to fall quiet: every
  // phrase at each of the first kStrikeTimes, one render a moment, and the
  // phrases struck at more at the rest of theirs in one render.
  std::vector<RenderJob> later;
  for (std::size_t i = 0; i < results.size(); ++i) {
    PresetResult& r = results[i];
    if (!r.renderError.empty()) continue;
    const fs::path file = factoryFolder / fs::path(std::u8string(r.path.begin(), r.path.end()));
    const std::string prefix = work.Path().string() + "/" + std::to_string(i);
    const int index = static_cast<int>(i);
    if (r.chord.swelling) {
      later.push_back(Job(file, r.voice ? swellScript : fs::path(prefix + "-swell.txt"), prefix + "-swell.wav",
                          Owner(index, kSwell)));
    }
    const auto channels = phraseChannels.find(index);
    if (channels == phraseChannels.end()) continue;
    double quietAfter = 0.0;
    for (const PhraseFigures& phrase : r.phrases) quietAfter = std::max(quietAfter, phrase.quietAfter);
    r.laterRing = LaterPhraseRing(quietAfter);
    const auto add = [&](const std::string& stem, int owner, PhraseRender render) {
      if (!r.renderError.empty() || render.strikes.empty()) return;
      if (!WriteFileAtomically(stem + ".txt", HandsScript(channels->second, render), r.renderError)) return;
      later.push_back(Job(file, stem + ".txt", stem + ".wav", owner));
      phraseRenders[owner] = std::move(render);
    };
    // The longest render first.
    add(prefix + "-moments", Owner(index, kMoments), LaterMoments(r.strikeDelays, r.strikeSpan, r.laterRing));
    for (int k = 1; k < kStrikeTimes; ++k) {
      add(prefix + "-hands-" + std::to_string(k), Owner(index, kHands, k),
          EveryPhrase(k, r.strikeDelays[static_cast<std::size_t>(k)], r.laterRing));
    }
  }
  RunRenders(renderTool, work.Path(), later, parallel, analyse);
  measurement.renders += static_cast<int>(later.size());

  const std::vector<ExportFindings> exported = CheckBankExport(voiceDocuments, voiceNames);
  for (std::size_t i = 0; i < exported.size(); ++i) {
    results[static_cast<std::size_t>(voiceIndexes[i])].exported = exported[i];
  }

  measurement.closestPairs = FindNeighbours(results, 20);
  measurement.medianLoudness = MedianLoudness(results);
  ApplyChecks(results, measurement.medianLoudness);
  measurement.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  measurement.renderCpuSeconds = CpuSeconds(RUSAGE_CHILDREN);
  measurement.ownCpuSeconds = CpuSeconds(RUSAGE_SELF);
  return true;
}

}  // namespace tarn::factory
