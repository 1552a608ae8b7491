// The render tool as a user runs it: its arguments, its script and its
// output file, each bad input with the message and the exit code it gives,
// and a good file left as it was.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "patch/InitPerformances.h"
#include "patch/VoiceParams.h"
#include "tests/base/TempDir.h"
#include "tests/patch/BulkMessages.h"

// Declared here so posix_spawn can pass this process's own environment to the tool, which is how
// the TMPDIR set in the preset test reaches the child.
extern char** environ;

namespace tarn {
namespace {

namespace fs = std::filesystem;

// What one run of the tool gave back; exitCode stays -1 when posix_spawn itself fails and no child
// ran.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Spawns the tool with args after its own path, sends its stdout and stderr into two files in
// folder, waits for it, then reads both files back and deletes them, so a later listing of folder
// shows only the test's own files.
Outcome RunTool(const fs::path& folder, const std::vector<std::string>& args) {
  const fs::path outFile = folder / "stdout.txt";
  const fs::path errFile = folder / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child before exec, on descriptors 1 and 2; O_TRUNC keeps one run's
  // output from mixing with the previous run's.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{TARN_RENDER_TOOL};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Since C++17 data() gives a writable char*, as the argv posix_spawn takes; the strings in words
  // outlive the spawn call.
  for (std::string& word : words) argv.push_back(word.data());
  // argv must end with a null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome outcome;
  if (posix_spawn(&pid, TARN_RENDER_TOOL, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its status; a child killed by a signal gets the shell's form 128 plus
    // the signal, so SIGSEGV (11) reads as 139 and never matches the expected 1 or 2.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.out = test::ReadText(outFile);
  outcome.err = test::ReadText(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return outcome;
}

// A failed ASSERT here leaves only this helper; the calling test is marked failed but runs on.
void WriteText(const fs::path& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// find gives npos when there is no newline, so the whole text is returned: "a\nb" gives "a", "abc"
// gives "abc".
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Sorted because directory_iterator gives no fixed order, and the test compares against a sorted
// list.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each case rewrites the script and a known output file, runs the tool, and checks the exit code,
// the first error line, the usage text on exit 2, an empty stdout, the output file unchanged and
// no new files in the folder.
TEST(RenderTool, BadInputsAreNamedAndLeaveTheOutputAsItWas) {
  test::TempDir dir;
  const fs::path script = dir.Path() / "script.txt";
  const fs::path out = dir.Path() / "out.wav";
  const std::string s = script.string();
  const std::string o = out.string();
  const std::string d = dir.Path().string();
  const fs::path fifo = dir.Path() / "fifo";
  // A named pipe gives a path that exists but is neither a regular file nor a folder, for both the
  // script and the output.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    const char* what;
    // Written even when args point the script elsewhere, so every case starts from the same
    // folder.
    std::string scriptText;  // written to script.txt first
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // the first line on the error output
  };
  const std::string usage =
      "usage: tarnwick_render --script FILE --out FILE.wav [--rate HZ] [--block FRAMES] [--preset FILE]";
  // A script the tool accepts, so only the argument under test can fail.
  const std::string good = "0 on 60 100\n0.1 end\n";
  // From the table, exit 2 goes with argument errors (bad value, unknown or missing flag, wrong
  // preset extension) and exit 1 with files that can't be opened, read or written. At the default
  // 48000 Hz, 86400 s is 86400 × 48000 = 4147200000 frames. A trailing f gives the time in frames,
  // so "536870908f" renders 536870908 frames. The NUL cases pass an explicit length so the string
  // keeps the embedded NUL, which the tool shows as \x00.
  const Case cases[] = {
      {"script is a folder", good, {"--script", d, "--out", o}, 1,
       "tarnwick_render: Failed to open file: " + d + " (is a folder)"},
      {"script is a pipe", good, {"--script", fifo.string(), "--out", o}, 1,
       "tarnwick_render: Failed to open file: " + fifo.string() + " (not a regular file)"},
      {"script is missing", good, {"--script", d + "/none.txt", "--out", o}, 1,
       "tarnwick_render: Failed to open file: " + d + "/none.txt"},
      {"frame time past int64", "99999999999999999999f end\n", {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": line 1: time out of range '99999999999999999999f'"},
      {"frame time at int64's limit", "9223372036854775807f on 60 100\n", {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": line 1: time out of range '9223372036854775807f'"},
      {"a day is longer than a WAV file", "86400 end\n", {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": a render of 4147200000 frames is longer than a WAV file holds (536870907 frames)"},
      {"one frame more than a WAV file", "536870908f end\n", {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": a render of 536870908 frames is longer than a WAV file holds (536870907 frames)"},
      {"nothing to render", "0 end\n", {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": the script renders nothing (its length is 0 frames)"},
      {"an empty script", "", {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": nothing to render: the script has no events"},
      {"comments only", "# to do\n\n", {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": nothing to render: the script has no events"},
      {"a hexadecimal time", "0x10 on 60 100\n", {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": line 1: bad time '0x10'"},
      {"NUL inside a time", std::string("1\0xyz on 60 100\n", 16), {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": line 1: bad time '1\\x00xyz'"},
      {"NUL inside a note", std::string("0 on 60\0 100\n", 13), {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": line 1: cannot read event 'on'"},
      {"NUL inside a byte", std::string("0 sysex F\0 F7\n", 14), {"--script", s, "--out", o}, 1,
       "tarnwick_render: " + s + ": line 1: bad byte 'F\\x00'"},
      {"rate with letters", good, {"--script", s, "--out", o, "--rate", "48000abc"}, 2,
       "tarnwick_render: bad --rate '48000abc': a whole number of hertz from 8000 to 384000"},
      {"fractional rate", good, {"--script", s, "--out", o, "--rate", "44100.5"}, 2,
       "tarnwick_render: bad --rate '44100.5': a whole number of hertz from 8000 to 384000"},
      {"rate too high", good, {"--script", s, "--out", o, "--rate", "384001"}, 2,
       "tarnwick_render: bad --rate '384001': a whole number of hertz from 8000 to 384000"},
      {"block with letters", good, {"--script", s, "--out", o, "--block", "64x"}, 2,
       "tarnwick_render: bad --block '64x': a whole number of frames from 1 to 8192"},
      {"empty block", good, {"--script", s, "--out", o, "--block", ""}, 2,
       "tarnwick_render: bad --block '': a whole number of frames from 1 to 8192"},
      {"block of 0", good, {"--script", s, "--out", o, "--block", "0"}, 2,
       "tarnwick_render: bad --block '0': a whole number of frames from 1 to 8192"},
      {"unknown argument", good, {"--script", s, "--out", o, "--gain", "2"}, 2,
       "tarnwick_render: unknown argument '--gain'"},
      {"value missing", good, {"--script", s, "--out", o, "--rate"}, 2, "tarnwick_render: --rate needs a value"},
      {"no output", good, {"--script", s}, 2, "tarnwick_render: --out is missing"},
      {"no script", good, {"--out", o}, 2, "tarnwick_render: --script is missing"},
      {"preset of another kind", good, {"--script", s, "--out", o, "--preset", s}, 2,
       "tarnwick_render: bad --preset '" + s + "': a voice (.twv) or Performance (.twp) file"},
      {"preset is missing", good, {"--script", s, "--out", o, "--preset", d + "/none.twv"}, 1,
       "tarnwick_render: Failed to open file: " + d + "/none.twv"},
      {"preset is no voice", good, {"--script", s, "--out", o, "--preset", d + "/script.txt.twv"}, 1,
       "tarnwick_render: " + d + "/script.txt.twv: Not a Tarnwick voice file (.twv)"},
      {"preset is no Performance", good, {"--script", s, "--out", o, "--preset", d + "/script.txt.twp"}, 1,
       "tarnwick_render: " + d + "/script.txt.twp: Invalid or incomplete Performance state"},
      {"output is a folder", good, {"--script", s, "--out", d}, 1,
       "tarnwick_render: Failed to write file: " + d + " (is a folder)"},
      {"output is a pipe", good, {"--script", s, "--out", fifo.string()}, 1,
       "tarnwick_render: Failed to write file: " + fifo.string() + " (not a regular file)"},
  };
  // Both preset files are made once, before the loop, with contents the tool rejects for the "no
  // voice" and "no Performance" cases; they also appear in the expected folder listing.
  WriteText(dir.Path() / "script.txt.twv", "{\"format\": \"something else\"}\n");
  WriteText(dir.Path() / "script.txt.twp", "{\"format\": 1}\n");
  for (const Case& c : cases) {
    // Labels any failure below with the case's name.
    SCOPED_TRACE(c.what);
    WriteText(script, c.scriptText);
    // Every case fails, so this text must still be there afterwards: a failing run may not touch
    // or replace an existing output.
    WriteText(out, "a good file");
    const Outcome outcome = RunTool(dir.Path(), c.args);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
    EXPECT_EQ(FirstLine(outcome.err), c.message);
    // Only argument errors (exit 2) are expected to print the usage line as well.
    if (c.exitCode == 2) {
      EXPECT_NE(outcome.err.find(usage), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(test::ReadText(out), "a good file");
    // RunTool removes its own two capture files, so any further name here came from the tool, such
    // as a partial or temporary output.
    EXPECT_EQ(FolderNames(dir.Path()),
              (std::vector<std::string>{"fifo", "out.wav", "script.txt", "script.txt.twp", "script.txt.twv"}))
        << "nothing is left beside the files";
  }
}

// Samples of a 32-bit float stereo WAV file written by the tool.
std::vector<float> WavSamples(const fs::path& path) {
  // Skips a 44-byte header; integer division drops a trailing partial float, and a file of 44
  // bytes or less gives no samples.
  const std::string bytes = test::ReadText(path);
  std::vector<float> samples(bytes.size() > 44 ? (bytes.size() - 44) / 4 : 0);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 4);
  return samples;
}

// Root mean square of samples from index from to the end; from must be below samples.size(), or
// the mean divides by zero.
double Rms(const std::vector<float>& samples, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

// Each byte becomes " XX" in upper-case hex; word holds the space, two digits and the terminating
// NUL. {0xF0, 0x43} gives " F0 43", ready to follow "0 sysex".
std::string HexWords(const test::Bytes& bytes) {
  std::string text;
  char word[4];
  for (uint8_t byte : bytes) {
    std::snprintf(word, sizeof word, " %02X", byte);
    text += word;
  }
  return text;
}

// A voice bulk sent by the script reaches the receiver through the idle
// handler the host runs as rendering goes on, and the note after it plays
// the new voice.
TEST(RenderTool, VoiceBulkInTheScriptChangesTheSound) {
  // Renders the same notes twice, once with the voice bulk sent at time 0 before them, and
  // compares the two.
  test::TempDir dir;
  // Algorithm 7 (four carriers) at full output on four coarse ratios, far
  // from the default voice's single carrier.
  const auto op = [](uint8_t coarse) { return test::Bytes{31, 12, 3, 7, 11, 0, 0, 0, 0, 0, 99, coarse, 3}; };
  const test::Bytes common{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 2, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 50, 0};
  const test::Bytes name{'B', 'R', 'I', 'G', 'H', 'T', ' ', ' ', ' ', ' '};
  const test::Bytes vced =
      test::Concat({op(28), op(20), op(12), op(4), common, name, test::Bytes{99, 99, 99, 50, 50, 50}});
  const test::Bytes bulk = test::FixedHeadBulk(0x00, 0x03, 0x00, 0x5D, vced);
  // Note 57 at 0.2 s, end at 0.6 s: at 48000 Hz that is 0.6 × 48000 = 28800 frames, the note
  // starting at frame 9600.
  const std::string notes = "0.2 on 57 110\n0.6 end\n";

  const fs::path plain = dir.Path() / "plain.wav";
  const fs::path loaded = dir.Path() / "loaded.wav";
  WriteText(dir.Path() / "plain.txt", notes);
  WriteText(dir.Path() / "loaded.txt", "0 sysex" + HexWords(bulk) + "\n" + notes);
  const Outcome first = RunTool(dir.Path(), {"--script", (dir.Path() / "plain.txt").string(), "--out", plain.string()});
  const Outcome second =
      RunTool(dir.Path(), {"--script", (dir.Path() / "loaded.txt").string(), "--out", loaded.string()});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // rfind at position 0 is a starts-with test; the peak value after the prefix depends on the
  // render and is not compared.
  EXPECT_EQ(first.out.rfind("tarnwick_render: 28800 frames at 48000 Hz (peak ", 0), 0u) << first.out;

  const std::vector<float> a = WavSamples(plain);
  const std::vector<float> b = WavSamples(loaded);
  // Interleaved stereo, so two floats per frame.
  ASSERT_EQ(a.size(), 2u * 28800u);
  ASSERT_EQ(b.size(), a.size());
  // Frame 9600 times two channels; the RMS below covers only the note, not the silence before it.
  const std::size_t noteStart = 2 * 9600;
  // Without sound in the plain render the difference check could pass on silence against silence.
  EXPECT_GT(Rms(a, noteStart), 0.001) << "the default voice sounds";
  std::vector<float> difference(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) difference[i] = b[i] - a[i];
  // The difference must be at least half the plain render's level, well beyond small numeric
  // drift.
  EXPECT_GT(Rms(difference, noteStart), 0.5 * Rms(a, noteStart)) << "the note plays the loaded voice";
}

// A voice or Performance file given with --preset is loaded as the page
// loads one from the library, from a private folder that the tool removes
// again: the note plays the preset.
TEST(RenderTool, PresetFileIsPlayedAndItsScratchLibraryRemoved) {
  test::TempDir dir;
  // Four carriers on four ratios, far from the default voice's one sine.
  VoiceParams bright;
  bright.values[CommonParamIndex(0)] = 7;
  for (int op = 1; op <= 4; ++op) {
    bright.values[OperatorParamIndex(op, 7)] = 99;
    // Operators 1 to 4 get 4, 8, 12 and 16 for operator parameter 4.
    bright.values[OperatorParamIndex(op, 4)] = 4 * op;
  }
  nlohmann::json voice = nlohmann::json::object();
  // Every voice parameter is written under its key, so the document carries a full voice.
  for (int i = 0; i < kVoiceParamCount; ++i) voice[VoiceParamKey(i)] = bright.values[i];
  const nlohmann::json document = {
      {"format", "com.tarnwick.voice"}, {"kind", "voice"}, {"name", "Bright"}, {"voice", voice}};
  WriteText(dir.Path() / "Bright.twv", document.dump());
  // The first built-in Performance's text serves as the .twp file.
  WriteText(dir.Path() / "Dual.twp", InitPerformanceTable()[0].text);
  WriteText(dir.Path() / "notes.txt", "0.2 on 57 110\n0.6 end\n");

  // TMPDIR is pointed at a fresh folder the test can list, so any scratch library the tool leaves
  // behind shows up there.
  const fs::path scratch = dir.Path() / "tmp";
  fs::create_directories(scratch);
  const char* previous = std::getenv("TMPDIR");
  // Copied now, since setenv may invalidate the pointer getenv returned.
  const std::string kept = previous != nullptr ? previous : "";
  setenv("TMPDIR", scratch.c_str(), 1);
  std::vector<std::vector<float>> renders;
  // The empty name renders without --preset and is the baseline; the others write
  // outBright.twv.wav and outDual.twp.wav.
  for (const char* preset : {"", "Bright.twv", "Dual.twp"}) {
    SCOPED_TRACE(preset);
    const fs::path out = dir.Path() / (std::string("out") + preset + ".wav");
    std::vector<std::string> args{"--script", (dir.Path() / "notes.txt").string(), "--out", out.string()};
    if (*preset != '\0') args.insert(args.end(), {"--preset", (dir.Path() / preset).string()});
    const Outcome outcome = RunTool(dir.Path(), args);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    renders.push_back(WavSamples(out));
    // The log shares the temporary folder with the scratch library.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch)) {
      // Only names with this prefix count; other files, such as the log, may share the folder.
      if (entry.path().filename().string().rfind("tarnwick-render-", 0) == 0) {
        left.push_back(entry.path().filename().string());
      }
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "the scratch library is gone";
  }
  // The loop uses only EXPECT checks, so this restore is reached even when a render fails.
  if (previous != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }

  const std::size_t noteStart = 2 * 9600;
  ASSERT_EQ(renders[0].size(), 2u * 28800u);
  // Each preset render must differ from the default render by at least 0.3 of its level over the
  // note.
  for (std::size_t r = 1; r < renders.size(); ++r) {
    ASSERT_EQ(renders[r].size(), renders[0].size());
    std::vector<float> difference(renders[0].size());
    for (std::size_t i = 0; i < difference.size(); ++i) difference[i] = renders[r][i] - renders[0][i];
    EXPECT_GT(Rms(difference, noteStart), 0.3 * Rms(renders[0], noteStart)) << "render " << r << " plays the preset";
  }
}

}  // namespace
}  // namespace tarn
