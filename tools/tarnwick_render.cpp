// Renders a script of timed MIDI through the plug-in object, as a host
// would, and writes the output as a WAV file. With --preset the plug-in
// first loads a voice (.twv) or Performance (.twp) file the way the editor
// page loads one from the library.
//
//   tarnwick_render --script phrase.txt --out out.wav [--rate 48000] [--block 64] [--preset FILE]
//
// Exit codes: 0 written, 1 the script, the preset or the output failed,
// 2 bad arguments.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/FileIo.h"
#include "core/plugin/HeadlessHost.h"
#include "core/plugin/MidiScript.h"
#include "core/plugin/WavFile.h"
#include "platform/UserFolders.h"

namespace {

constexpr long kMinRate = 8000;
constexpr long kMaxRate = 384000;
constexpr long kMaxBlock = 8192;
// The idle handler's period in rendered time, as a host's 20 ms timer.
constexpr double kIdleSeconds = 0.020;

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "tarnwick_render: %s\n", problem.c_str());
  std::fprintf(stderr,
               "usage: tarnwick_render --script FILE --out FILE.wav [--rate HZ] [--block FRAMES] [--preset FILE]\n"
               "  HZ is a whole number from %ld to %ld (48000 when left out), FRAMES one from 1 to %ld (64).\n"
               "  --preset loads a voice (.twv) or Performance (.twp) file before the script plays.\n"
               "  A render is at most %lld frames long, what a WAV file holds (3 h 6 min at 48 kHz).\n",
               kMinRate, kMaxRate, kMaxBlock, static_cast<long long>(tarn::kMaxWavFrames));
  return 2;
}

// A whole decimal number within low..high; "48000abc" or "1.5" is none.
bool ParseWhole(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tarnwick_render: %s\n", message.c_str());
  return 1;
}

// The plug-in's per-user folders for a render that loads a preset: a fresh
// private folder, removed afterwards, so that a render neither reads the
// user's settings nor writes into the user's library.
class ScratchUserFolders final : public tarn::platform::UserFolders {
 public:
  bool Make(std::string& error) {
    std::string pattern = tarn::PathToUtf8(std::filesystem::temp_directory_path() / "tarnwick-render-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a temporary folder (" + std::string(std::strerror(errno)) + ")";
      return false;
    }
    mFolder = pattern;
    return true;
  }
  ~ScratchUserFolders() override {
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }
  std::filesystem::path AppDataFolder() const override { return mFolder / "appdata"; }
  std::filesystem::path DocumentsFolder() const override { return mFolder / "documents"; }
  std::filesystem::path LocalAppDataFolder() const override { return mFolder / "localdata"; }

 private:
  std::filesystem::path mFolder;
};

// Keeps the answers of the preset actions (tag 203), as the page would.
class ActionResults final : public tarn::EditorMessages {
 public:
  void SendArbitraryMsgFromDelegate(int tag, int size, const void* data) override {
    if (tag != 203 || data == nullptr || size < 0) return;
    const char* text = static_cast<const char*>(data);
    last = nlohmann::json::parse(text, text + size, nullptr, false);
  }
  void EvaluateJavaScript(const char* /*script*/) override {}
  nlohmann::json last;
};

// Copies the preset into the scratch library and has the plug-in load it
// from there through its preset actions, as a choice in the page's menu.
bool LoadPreset(tarn::HeadlessHost& host, const ScratchUserFolders& folders, const std::filesystem::path& preset,
                bool voice, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!tarn::ReadFileBytes(preset, bytes, error)) return false;
  const std::string name = voice ? "preset.twv" : "preset.twp";
  const std::filesystem::path library = folders.DocumentsFolder() / "Tarnwick" / (voice ? "Voices" : "Performances");
  std::error_code ec;
  std::filesystem::create_directories(library, ec);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!tarn::WriteFileAtomically(library / name, text, error)) {
    return false;
  }
  ActionResults results;
  host.Plug().SetEditorMessages(&results);
  host.Plug().HandlePresetAction(
      nlohmann::json{{"operation", voice ? "loadVoice" : "loadPerformance"}, {"path", name}}.dump());
  host.Plug().SetEditorMessages(nullptr);
  if (results.last.is_object() && results.last.value("status", "") == "ok") return true;
  const std::string message = results.last.is_object() ? results.last.value("message", "") : "";
  error = tarn::PathToUtf8(preset) + ": " + (message.empty() ? "the preset was not loaded" : message);
  return false;
}

int Run(int argc, char** argv) {
  std::string scriptPath;
  std::string outPath;
  std::string presetPath;
  long rate = 48000;
  long block = 64;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg != "--script" && arg != "--out" && arg != "--rate" && arg != "--block" && arg != "--preset") {
      return Usage("unknown argument '" + arg + "'");
    }
    if (i + 1 >= argc) return Usage(arg + " needs a value");
    const char* value = argv[++i];
    if (arg == "--script") {
      scriptPath = value;
    } else if (arg == "--out") {
      outPath = value;
    } else if (arg == "--preset") {
      presetPath = value;
    } else if (arg == "--rate" && !ParseWhole(value, kMinRate, kMaxRate, rate)) {
      return Usage("bad --rate '" + std::string(value) + "': a whole number of hertz from 8000 to 384000");
    } else if (arg == "--block" && !ParseWhole(value, 1, kMaxBlock, block)) {
      return Usage("bad --block '" + std::string(value) + "': a whole number of frames from 1 to 8192");
    }
  }
  if (scriptPath.empty()) return Usage("--script is missing");
  if (outPath.empty()) return Usage("--out is missing");
  std::string presetExtension = tarn::PathToUtf8(std::filesystem::path(presetPath).extension());
  std::transform(presetExtension.begin(), presetExtension.end(), presetExtension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!presetPath.empty() && presetExtension != ".twv" && presetExtension != ".twp") {
    return Usage("bad --preset '" + presetPath + "': a voice (.twv) or Performance (.twp) file");
  }

  std::vector<uint8_t> bytes;
  std::string error;
  if (!tarn::ReadFileBytes(scriptPath, bytes, error)) return Fail(error);
  tarn::MidiScript script;
  if (!tarn::ParseMidiScript(std::string(bytes.begin(), bytes.end()), static_cast<double>(rate), script, error)) {
    return Fail(scriptPath + ": " + error);
  }
  const int64_t frames = script.endFrame;
  if (frames <= 0) return Fail(scriptPath + ": the script renders nothing (its length is 0 frames)");
  if (frames > tarn::kMaxWavFrames) {
    return Fail(scriptPath + ": a render of " + std::to_string(frames) + " frames is longer than a WAV file holds (" +
                std::to_string(tarn::kMaxWavFrames) + " frames)");
  }

  ScratchUserFolders scratch;
  tarn::InstanceInfo info;
  if (!presetPath.empty()) {
    if (!scratch.Make(error)) return Fail(error);
    info.userFolders = &scratch;
  }
  tarn::HeadlessHost host(info);
  if (!host.HasPlug()) return Fail("the plug-in could not be created");
  host.Reset(static_cast<double>(rate), static_cast<int>(block));
  if (!presetPath.empty() && !LoadPreset(host, scratch, presetPath, presetExtension == ".twv", error)) {
    return Fail(error);
  }
  host.SetIdleInterval(std::llround(kIdleSeconds * static_cast<double>(rate)));
  for (tarn::HostEvent& event : script.events) host.AddEvent(std::move(event));

  // Block by block into the file: memory stays the same however long the
  // render is.
  tarn::WavFileWriter wav;
  if (!wav.Open(outPath, frames, static_cast<int>(rate), error)) return Fail(error);
  std::vector<double> left(static_cast<std::size_t>(block));
  std::vector<double> right(left.size());
  double peak = 0.0;
  for (int64_t done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<int64_t>(block, frames - done));
    host.ProcessBlock(n, left.data(), right.data());
    for (int i = 0; i < n; ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    if (!wav.WriteFrames(left.data(), right.data(), n, error)) return Fail(error);
    done += n;
  }
  if (!wav.Commit(error)) return Fail(error);
  std::printf("tarnwick_render: %lld frames at %ld Hz (peak %.3f) -> %s\n", static_cast<long long>(frames), rate, peak,
              outPath.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit, a write then fails with a message instead of
  // the signal killing the tool with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return Fail(std::string("unexpected failure: ") + e.what());
  }
}
