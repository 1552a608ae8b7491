// The editor bridge's own cost, against the real plug-in object: the page's
// messages go through the bridge into the plug-in and its answers come back
// as scripts. The web view is a fake that plays the page, so these figures
// are our code's alone; bench_editor_transport times the web view's
// transport itself.
//  - ParamValueRoundTrip: the page sets a parameter ("SPVFUI") and the
//    plug-in answers with the parameter's real value (tag 207);
//  - GestureRoundTrip: the same inside a gesture (begin, value, end);
//  - IdleTick: one idle tick with the editor open (its six control values);
//  - LargeDocument*: a bank state document of 64 kB or 2 MB from the page
//    (base64 in JSON, decoded and kept), back to the page as "SAMFD", and
//    both with the page's request for its initial state in between;
//  - AudioBlockAfterPageMessages: what the page's messages leave for the
//    audio thread is taken in without allocating ("allocations" stays 0).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/HeadlessHost.h"
#include "editor/bridge/Base64.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUrlOpener.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/support/CountingAllocator.h"

namespace {

using namespace tarn;

constexpr int kBankStateTag = 200;
constexpr int kBankStateRestoreTag = 201;
constexpr int kParamRealValueTag = 207;
constexpr int kRequestInitTag = 222;
constexpr int kGestureParam = 7;

// The real plug-in object with its editor open on a fake page.
struct PlugWithPage {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarnwick-bench-bridge-" + std::to_string(::getpid()));
  platform::FakeUserFolders folders{folder};
  platform::FakeMidiStack stack;
  platform::FakeMidiSystem midi;  // the machine's would reach for its JACK server
  platform::FakeUrlOpener urls;
  platform::FakeWebView page;
  std::unique_ptr<HeadlessHost> host;

  explicit PlugWithPage(int block = 64) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    midi.inputs = {"Midi Through:Midi Through Port-0 14:0", "TX81Z:TX81Z MIDI 1 24:0"};
    midi.outputs = midi.inputs;
    InstanceInfo info;
    info.userFolders = &folders;
    info.midiStack = &stack;
    info.midiSystem = &midi;
    info.urlOpener = &urls;
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, block);
    editor::EditorSession session;
    session.view = &page;
    host->Plug().OpenEditor(std::move(session));
    page.FinishLoading();
    Settle();
  }
  // Forgets what the page was sent; a script that waits for a value (the
  // viewport probe after each initial state) gets none.
  void Settle() {
    while (page.AnswerScript(std::nullopt)) {
    }
    page.scripts.clear();
  }
  ~PlugWithPage() {
    host.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  Tarnwick& Plug() { return host->Plug(); }
};

std::string ParamValueMessage(int index, double value) {
  char text[96];
  std::snprintf(text, sizeof text, R"({"msg":"SPVFUI","paramIdx":%d,"value":%.6f})", index, value);
  return text;
}

std::string TaggedMessage(int tag, const std::string& payload) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
  return nlohmann::json{{"msg", "SAMFUI"},
                        {"msgTag", tag},
                        {"ctrlTag", -1},
                        {"data", editor::Base64Encode(bytes, payload.size())}}
      .dump();
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The payload of the first tagged script of a tag, decoded; empty when
// there is none or it is not base64.
std::string TaggedPayload(const std::vector<std::string>& scripts, int tag) {
  const std::string prefix = "SAMFD(" + std::to_string(tag) + ", ";
  for (const std::string& script : scripts) {
    if (!StartsWith(script, prefix)) continue;
    const std::size_t quote = script.find('\'');
    std::vector<uint8_t> bytes;
    if (quote == std::string::npos || !editor::Base64Decode(script.substr(quote + 1, script.size() - quote - 3), bytes)) {
      return {};
    }
    return std::string(bytes.begin(), bytes.end());
  }
  return {};
}

// A bank state document of exactly size bytes, as the page keeps it: the
// voices of a large bank with their operators, and a note filling the rest.
std::string BankStateDocument(std::size_t size) {
  std::string voices;
  for (int voice = 0;; ++voice) {
    nlohmann::json operators = nlohmann::json::array();
    for (int op = 0; op < 4; ++op) {
      operators.push_back({{"ar", (voice + op) % 32}, {"d1r", voice % 32}, {"d2r", op * 7}, {"rr", 9},
                           {"d1l", 12}, {"ol", (voice * 3 + op) % 100}, {"ks", op % 4}, {"fix", false},
                           {"crs", voice % 64}, {"fine", op}, {"wave", voice % 8}, {"det", 3}});
    }
    const std::string text = nlohmann::json{{"name", "Voice " + std::to_string(voice)},
                                            {"algorithm", voice % 8},
                                            {"feedback", voice % 8},
                                            {"operators", operators}}
                                 .dump();
    if (voices.size() + text.size() + 64 > size) break;
    if (!voices.empty()) voices += ',';
    voices += text;
  }
  const std::string head = R"({"patch":"Bank","voices":[)" + voices + R"(],"note":")";
  return head + std::string(size - head.size() - 2, ' ') + "\"}";
}

// Page -> plug-in -> page: one parameter value answered by its real value.
void ParamValueRoundTrip(benchmark::State& state) {
  PlugWithPage p;
  int step = 0;
  for (auto _ : state) {
    p.page.scripts.clear();
    p.page.PostFromPage(ParamValueMessage(kGestureParam, (step++ % 100) / 100.0));
    if (p.page.scripts.size() != 1 || !StartsWith(p.page.scripts[0], "SAMFD(207, ")) {
      state.SkipWithError("the plug-in did not answer with the parameter's value");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParamValueRoundTrip)->Unit(benchmark::kMicrosecond);

// A whole gesture as the page sends it for one move of a knob.
void GestureRoundTrip(benchmark::State& state) {
  PlugWithPage p;
  const std::string begin = R"({"msg":"BPCFUI","paramIdx":7})";
  const std::string end = R"({"msg":"EPCFUI","paramIdx":7})";
  int step = 0;
  for (auto _ : state) {
    p.page.scripts.clear();
    p.page.PostFromPage(begin);
    p.page.PostFromPage(ParamValueMessage(kGestureParam, (step++ % 100) / 100.0));
    p.page.PostFromPage(end);
    if (p.page.scripts.size() != 1 || !StartsWith(p.page.scripts[0], "SAMFD(207, ")) {
      state.SkipWithError("the plug-in did not answer the gesture");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GestureRoundTrip)->Unit(benchmark::kMicrosecond);

// One idle tick with the editor open and nothing playing: what the open
// editor costs the plug-in fifty times a second.
void IdleTick(benchmark::State& state) {
  PlugWithPage p;
  for (auto _ : state) {
    p.page.scripts.clear();
    p.Plug().OnIdle();
    if (p.page.scripts.size() < 6) {
      state.SkipWithError("no control values in the tick");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IdleTick)->Unit(benchmark::kMicrosecond);

// The page's bank state into the plug-in: JSON, base64 and the copy kept.
void LargeDocumentFromPage(benchmark::State& state) {
  PlugWithPage p;
  const std::string document = BankStateDocument(static_cast<std::size_t>(state.range(0)));
  const std::string message = TaggedMessage(kBankStateTag, document);
  for (auto _ : state) p.page.PostFromPage(message);
  if (p.Plug().BankState() != document) state.SkipWithError("the plug-in did not keep the document whole");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(message.size()));
  state.counters["document_bytes"] = static_cast<double>(document.size());
}

// The bank state from the plug-in to the page: one "SAMFD" script.
void LargeDocumentToPage(benchmark::State& state) {
  PlugWithPage p;
  const std::string document = BankStateDocument(static_cast<std::size_t>(state.range(0)));
  editor::EditorBridge& bridge = p.Plug().EditorBridge();
  std::size_t scriptBytes = 0;
  for (auto _ : state) {
    p.page.scripts.clear();
    bridge.SendArbitraryMsgFromDelegate(kBankStateRestoreTag, static_cast<int>(document.size()), document.data());
    scriptBytes = p.page.scripts.back().size();
  }
  if (TaggedPayload(p.page.scripts, kBankStateRestoreTag) != document) {
    state.SkipWithError("the page did not get the document whole");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scriptBytes));
  state.counters["document_bytes"] = static_cast<double>(document.size());
}

// The page keeps its bank state in the plug-in, then asks for its initial
// state (as after a reload): the schema, every value, the same document
// back, the library, preferences, ports and learn state.
void LargeDocumentRoundTrip(benchmark::State& state) {
  PlugWithPage p;
  const std::string document = BankStateDocument(static_cast<std::size_t>(state.range(0)));
  const std::string keep = TaggedMessage(kBankStateTag, document);
  const std::string requestInit = TaggedMessage(kRequestInitTag, "");
  std::size_t scriptBytes = 0;
  for (auto _ : state) {
    p.page.scripts.clear();
    p.page.PostFromPage(keep);
    p.page.PostFromPage(requestInit);
    scriptBytes = 0;
    for (const std::string& script : p.page.scripts) scriptBytes += script.size();
    while (p.page.AnswerScript(std::nullopt)) {
    }
  }
  if (TaggedPayload(p.page.scripts, kBankStateRestoreTag) != document) {
    state.SkipWithError("the page did not get its document back whole");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keep.size() + scriptBytes));
  state.counters["document_bytes"] = static_cast<double>(document.size());
  state.counters["scripts"] = static_cast<double>(p.page.scripts.size());
}

BENCHMARK(LargeDocumentFromPage)->Arg(64 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeDocumentToPage)->Arg(64 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeDocumentRoundTrip)->Arg(64 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

// The page moves a knob and starts a note (ending the one before); the
// next 64-frame block takes both in. Only the block is timed and counted;
// "peak" shows that the page's notes sound.
void AudioBlockAfterPageMessages(benchmark::State& state) {
  PlugWithPage p(64);
  std::vector<double> left(64), right(64);
  long allocations = 0;
  double peak = 0.0;
  int step = 0;
  auto midi = [](int status, int note, int velocity) {
    return R"({"msg":"SMMFUI","statusByte":)" + std::to_string(status) + R"(,"dataByte1":)" + std::to_string(note) +
           R"(,"dataByte2":)" + std::to_string(velocity) + "}";
  };
  for (auto _ : state) {
    state.PauseTiming();
    p.page.PostFromPage(ParamValueMessage(kGestureParam, (step % 100) / 100.0));
    if (step > 0) p.page.PostFromPage(midi(0x80, 48 + (step - 1) % 24, 0));
    p.page.PostFromPage(midi(0x90, 48 + step % 24, 100));
    p.page.scripts.clear();
    ++step;
    state.ResumeTiming();
    test::CountAllocations counter;
    p.host->RenderInto(64, left.data(), right.data());
    allocations += counter.Count();
    state.PauseTiming();
    for (std::size_t i = 0; i < left.size(); ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    state.ResumeTiming();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["peak"] = peak;
}
BENCHMARK(AudioBlockAfterPageMessages)->Unit(benchmark::kMicrosecond);

}  // namespace
