// The hardware link end to end: the simulated TX81Z runs as a program of
// its own on a private JACK dummy server, and a plug-in object with its
// editor open (a fake web view playing the page) chooses the unit's ports
// by name, finds the unit's basic channel and brings it into performance
// mode, and mirrors a voice edit and a Performance edit to it, all in real
// time through the real RtMidi. With the unit echoing what it hears, the
// echo is applied without being sent back, and the host's copy of it,
// merged into the plug-in's MIDI input a moment later, is neither applied
// nor passed on to the unit. JACK's dummy server drops MIDI in a cycle it
// missed, as a loaded MIDI connection loses a message now and then: an edit
// that the link's port wrote into a period and the wire lost in an xrun of
// the periods right after is made again; one the port never wrote, one
// lost with no xrun near it, or any message the link's own input dropped,
// fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/bridge/Base64.h"
#include "midi/MidiPortIo.h"
#include "midi/SysExFingerprint.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/TaggedDocuments.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackMidiWrites.h"
#include "tests/support/JackXrunWatch.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

constexpr const char* kUnitClient = "Sim TX81Z";
constexpr const char* kUnitHears = "Sim TX81Z In:TX81Z in";
constexpr const char* kUnitSpeaks = "Sim TX81Z:TX81Z out";
// The unit's answers leave 20 ms after it heard their requests, plus their
// time on the cable (under 50 ms for the bulks of this test); half a
// second, in frames, leaves room for a loaded machine to read its report
// late.
constexpr int32_t kAnswerLeavesWithin = 24000;
// Generous for a loaded two-core machine; every wait ends as soon as its
// condition holds.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kProbeLimit = std::chrono::seconds(40);
constexpr auto kMessageLimit = std::chrono::seconds(15);
constexpr int kTagPresetAction = 202;
constexpr int kTagPresetResult = 203;
constexpr int kTagPerformanceState = 204;
constexpr int kTagMidiPortSelect = 209;
constexpr int kTagMidiPortList = 208;
constexpr int kTagMidiPortRefresh = 210;
constexpr int kAlgorithm = 76;
constexpr int kOp1Coarse = 4;
constexpr int kBlock = 256;

// The unit's basic channel: the probe asks channels 0, 1, 2 ... 1.5 s apart,
// so a request lost while the fresh JACK connections settle costs nothing.
constexpr int kUnitChannel = 2;

Bytes ParseHex(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  for (unsigned value = 0; in >> std::hex >> value;) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

// The simulated unit's program and what it has reported; what it heard,
// and when it put something on the wire, with the server's period in which
// the test read it. An answer leaves some time after its request was heard
// (the unit's answer delay and the answer's time on a MIDI cable).
class UnitProgram {
 public:
  UnitProgram(const std::vector<std::string>& options, const test::JackXrunWatch& clock)
      : mChild(Args(options)), mClock(clock) {}

  bool Started() const { return mChild.Running(); }
  void Read() {
    for (const std::string& line : mChild.TakeLines()) {
      if (line == "ready") {
        ready = true;
      } else if (line.rfind("heard ", 0) == 0) {
        heard.push_back(ParseHex(line.substr(6)));
        heardFrames.push_back(mClock.Frame());
      } else if (line.rfind("said ", 0) == 0) {
        saidFrames.push_back(mClock.Frame());
      } else if (line.rfind("mode ", 0) == 0) {
        mode = line.substr(5);
      } else {
        replies.push_back(line);
      }
    }
  }
  bool Send(const std::string& option) { return mChild.WriteLine(option); }
  bool HasHeard(const Bytes& message) const { return HeardSince(0, message) > 0; }
  // How often it heard the message from the from-th message it heard on.
  int HeardSince(std::size_t from, const Bytes& message) const {
    if (from > heard.size()) return 0;
    return static_cast<int>(std::count(heard.begin() + static_cast<std::ptrdiff_t>(from), heard.end(), message));
  }

  // The periods in which the test read that the unit heard the message,
  // from the from-th message it heard on.
  std::vector<jack_nframes_t> HeardFramesSince(std::size_t from, const Bytes& message) const {
    std::vector<jack_nframes_t> frames;
    for (std::size_t i = from; i < heard.size(); ++i) {
      if (heard[i] == message) frames.push_back(heardFrames[i]);
    }
    return frames;
  }
  // The last period in which the test read that the unit put something on
  // the wire from frame on, within the time its answers leave in; frame
  // when it put nothing there.
  jack_nframes_t LastSaidWithinAnAnswersTime(jack_nframes_t frame) const {
    jack_nframes_t last = frame;
    for (const jack_nframes_t said : saidFrames) {
      const auto after = static_cast<int32_t>(said - frame);
      if (after >= 0 && after <= kAnswerLeavesWithin && static_cast<int32_t>(said - last) > 0) last = said;
    }
    return last;
  }

  bool ready = false;
  std::string mode;
  std::vector<Bytes> heard;
  std::vector<jack_nframes_t> heardFrames;
  std::vector<jack_nframes_t> saidFrames;
  Lines replies;

 private:
  static std::vector<std::string> Args(const std::vector<std::string>& options) {
    std::vector<std::string> args{TARN_SIMULATED_TX81Z, std::string("--name=") + kUnitClient};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }
  test::ChildProcess mChild;
  const test::JackXrunWatch& mClock;
};

// A plug-in object with its editor on a fake web view, on the machine's
// MIDI system (the private JACK server), ticking in real time.
class PlugWithPage {
 public:
  PlugWithPage() {
    folder = fs::temp_directory_path() / ("tarn-link-e2e-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    folders = std::make_unique<test::FakeUserFolders>(folder);
    InstanceInfo info = test::TestInstanceInfo();  // a fixed MIDI stack log; the MIDI system is the machine's
    info.userFolders = folders.get();
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, kBlock);
    editor::EditorSession session;
    session.view = &view;
    Plug().OpenEditor(std::move(session));
    view.FinishLoading();
  }
  ~PlugWithPage() {
    host.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  Tarnwick& Plug() { return host->Plug(); }

  // A block of audio (the host's messages with it) and an idle tick.
  void Tick() {
    host->Render(kBlock);
    Plug().OnIdle();
  }

  // What the page posts: a tagged message with a text payload.
  void PostTagged(int tag, const std::string& payload) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    view.PostFromPage(nlohmann::json{{"msg", "SAMFUI"},
                                     {"msgTag", tag},
                                     {"ctrlTag", -1},
                                     {"data", editor::Base64Encode(bytes, payload.size())}}
                          .dump());
  }
  void SelectPort(const std::string& direction, const std::string& name) {
    PostTagged(kTagMidiPortSelect, nlohmann::json{{"direction", direction}, {"name", name}}.dump());
  }
  // A knob moved on the page to a real value.
  void SetParameter(int index, double real) {
    view.PostFromPage(nlohmann::json{{"msg", "SPVFUI"},
                                     {"paramIdx", index},
                                     {"value", Plug().Params().At(index).ToNormalized(real)}}
                          .dump());
  }
  // A part field edited on the page, for the Performance generation shown.
  void EditPart(const std::string& field, int part, int value) {
    PostTagged(kTagPresetAction, nlohmann::json{{"operation", "editPerformancePart"},
                                                {"field", field},
                                                {"part", part},
                                                {"value", value},
                                                {"generation", ShownGeneration()}}
                                     .dump());
  }

  // The documents of a tag since the last call for that tag.
  std::vector<nlohmann::json> Documents(int tag) { return test::TaggedDocumentsSince(view.scripts, mSeen[tag], tag); }
  // Keeps the latest Performance state the page holds.
  void ReadPerformanceState() {
    for (nlohmann::json& document : Documents(kTagPerformanceState)) state.merge_patch(document);
  }
  std::string ShownGeneration() {
    ReadPerformanceState();
    return state.value("performanceGeneration", "");
  }
  // The scripts that told the page a parameter's value from the plug-in.
  int ValueScripts(int index) const {
    const std::string prefix = "SPVFD(" + std::to_string(index) + ", ";
    return static_cast<int>(std::count_if(view.scripts.begin(), view.scripts.end(),
                                          [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }

  fs::path folder;
  std::unique_ptr<test::FakeUserFolders> folders;
  platform::FakeWebView view;
  std::unique_ptr<HeadlessHost> host;
  nlohmann::json state = nlohmann::json::object();

 private:
  std::map<int, std::size_t> mSeen;
};

// Ticks every 20 ms, reading the unit's reports, until done() holds or the
// limit has passed; done()'s last answer.
bool TickUntil(PlugWithPage& plug, UnitProgram& unit, std::chrono::milliseconds limit,
               const std::function<bool()>& done) {
  for (const auto giveUp = Clock::now() + limit;;) {
    plug.Tick();
    unit.Read();
    if (done()) return true;
    if (Clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// What went on, for a failure: how the link's ports opened and joined, the
// log's last lines and what the unit heard last.
std::string Story(const test::LogCapture& log, const UnitProgram& unit) {
  std::ostringstream story;
  story << "\nthe link's ports:";
  for (const std::string& line : log.Lines("MidiPortIo")) story << "\n  " << line;
  const Lines lines = log.Lines();
  story << "\nlog:";
  for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) story << "\n  " << lines[i];
  story << "\nthe unit put " << unit.saidFrames.size() << " pieces on the wire and heard " << unit.heard.size()
        << " messages, last:";
  for (std::size_t i = unit.heard.size() > 5 ? unit.heard.size() - 5 : 0; i < unit.heard.size(); ++i) {
    story << "\n ";
    for (const uint8_t byte : unit.heard[i]) story << ' ' << static_cast<int>(byte);
  }
  return story.str();
}

// What tells a message the wire lost from one the link lost: the server's
// xruns, what the link's port wrote into its periods and what the link's
// input dropped on its side; the log for a failure's story.
struct Wire {
  const test::JackXrunWatch& xruns;
  const test::JackMidiWrites& writes;
  const test::LogCapture& log;
  const MidiPortIo& linkPorts;
};

// Whether a copy of the message that the link's port wrote, from its
// writtenFrom-th write on, or the unit's answer to it, may have been lost in
// an xrun: one around the period of the write until a few periods after the
// unit put its answer to that copy on the wire, or after the test read that
// the unit heard it when it said nothing, or after the write when the unit
// never heard it. Never while the link's input has dropped a message of
// its own (its queue full): the window excuses only the server's losses.
bool LostInAnXrun(const Wire& wire, const UnitProgram& unit, std::size_t heardFrom, const Bytes& message,
                  int writtenFrom) {
  if (wire.linkPorts.InputDrops() > 0) return false;
  const std::vector<jack_nframes_t> heard = unit.HeardFramesSince(heardFrom, message);
  for (const jack_nframes_t written : wire.writes.Frames(message, writtenFrom)) {
    jack_nframes_t last = written;
    const auto after = std::find_if(heard.begin(), heard.end(),
                                    [&](jack_nframes_t frame) { return static_cast<int32_t>(frame - written) >= 0; });
    if (after != heard.end()) last = unit.LastSaidWithinAnAnswersTime(*after);
    if (wire.xruns.XrunAround(written, last)) return true;
  }
  return false;
}

// Whether the unit heard the message, or the link's port wrote it and the
// wire may have lost it in an xrun: a message the link sends once.
bool HeardUnlessLostInAnXrun(const Wire& wire, const UnitProgram& unit, const Bytes& message) {
  return unit.HasHeard(message) || (wire.writes.Count(message) > 0 && LostInAnXrun(wire, unit, 0, message, 0));
}

// How a step went: the times it was done and how often the unit heard the
// message meanwhile; why it failed, when it did.
struct Heard {
  bool ok = false;
  int steps = 0;
  int heard = 0;
  std::string failure;
};

// Where the writes of the message fell among the xruns, for a failure.
std::string XrunStory(const Wire& wire, const Bytes& message, int writtenFrom) {
  std::ostringstream story;
  const std::vector<jack_nframes_t> xrunFrames = wire.xruns.XrunFrames();
  for (const jack_nframes_t written : wire.writes.Frames(message, writtenFrom)) {
    story << "\nwritten in the period at frame " << written << "; xruns heard nearest before and after it:";
    int64_t before = INT64_MIN;
    int64_t after = INT64_MAX;
    for (const jack_nframes_t frame : xrunFrames) {
      const int64_t distance = static_cast<int32_t>(frame - written);
      if (distance < 0 && distance > before) before = distance;
      if (distance >= 0 && distance < after) after = distance;
    }
    if (before != INT64_MIN) story << ' ' << before;
    if (after != INT64_MAX) story << " +" << after;
    story << " frames (" << xrunFrames.size() << " xruns in all)";
  }
  return story.str();
}

// Does the step (an edit on the page, or a message from the host) and waits
// until the unit has heard the message and done() holds. When the link's
// port wrote the message into a period and it, or the unit's answer, was
// lost in an xrun right after, the step is done again (three times at
// most); a message the port never wrote, or one lost with no xrun near it,
// ends the wait with the story.
Heard StepUntilHeard(PlugWithPage& plug, UnitProgram& unit, const Wire& wire, const Bytes& message,
                     const std::function<void()>& step, const std::function<bool()>& done = [] { return true; }) {
  constexpr int kSteps = 3;
  Heard result;
  const std::size_t from = unit.heard.size();
  for (result.steps = 1; result.steps <= kSteps; ++result.steps) {
    const std::size_t heardBefore = unit.heard.size();
    const int writtenBefore = wire.writes.Count(message);
    step();
    result.ok = TickUntil(plug, unit, kMessageLimit, [&] {
      return unit.HeardSince(from, message) >= 1 && done();
    });
    result.heard = unit.HeardSince(from, message);
    if (result.ok) return result;
    if (wire.writes.Full()) {
      result.failure = "the link's port wrote more messages than the test keeps" + Story(wire.log, unit);
      return result;
    }
    if (wire.writes.Count(message) == writtenBefore) {
      result.failure = "the link's port never wrote it into a period" + Story(wire.log, unit);
      return result;
    }
    if (wire.linkPorts.InputDrops() > 0) {
      result.failure = "the link's input dropped " + std::to_string(wire.linkPorts.InputDrops()) +
                       " message(s): its queue was full" + Story(wire.log, unit);
      return result;
    }
    if (!LostInAnXrun(wire, unit, heardBefore, message, writtenBefore)) {
      result.failure = "the link's port wrote it, and it or its answer was lost with no xrun in the periods after" +
                       XrunStory(wire, message, writtenBefore) + Story(wire.log, unit);
      return result;
    }
  }
  result.steps = kSteps;
  result.failure = "lost in the server's xruns each time" + Story(wire.log, unit);
  return result;
}

bool AwaitReady(UnitProgram& unit) {
  for (const auto giveUp = Clock::now() + kStartLimit; !unit.ready && Clock::now() < giveUp;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    unit.Read();
  }
  return unit.ready;
}

// F0 43 2n 7E "LM  8976S0" F7: the SYS setup request on channel n.
Bytes SetupRequest(int channel) {
  Bytes request{0xF0, 0x43, static_cast<uint8_t>(0x20 + channel), 0x7E};
  for (const char c : std::string("LM  8976S0")) request.push_back(static_cast<uint8_t>(c));
  request.push_back(0xF7);
  return request;
}

TEST(HardwareLinkEndToEndJack, TheLinkFindsTheUnitInAnotherProcessAndMirrorsEditsWithoutSendingEchoesBack) {
  test::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  const test::JackXrunWatch xruns;
  ASSERT_TRUE(xruns.Watching());
  // Before the plug-in's outputs, which it watches.
  const test::JackMidiWrites writes;
  UnitProgram unit({"--channel=" + std::to_string(kUnitChannel), "--mode=single"}, xruns);
  ASSERT_TRUE(unit.Started());
  ASSERT_TRUE(AwaitReady(unit)) << "the simulated unit did not come up";
  const uint8_t n = kUnitChannel;

  PlugWithPage plug;
  const test::LogCapture log;
  const Wire wire{xruns, writes, log, plug.Plug().MidiPorts()};
  test::Publish(plug.Plug(), test::EightPartPerformance(0));
  plug.Tick();

  // The page chooses the unit's ports by name, as listed. On a busy machine
  // JACK's library may not let the port list's client in at the first asking
  // (the list comes back empty and is asked again a second later), so the
  // menu is opened again until the unit's ports show, as a user would.
  const auto listsTheUnit = [](const nlohmann::json& list) {
    const auto has = [&list](const char* key, const std::string& name) {
      return list.contains(key) && std::find(list[key].begin(), list[key].end(), name) != list[key].end();
    };
    return has("inputs", kUnitSpeaks) && has("outputs", kUnitHears);
  };
  auto lastAsked = Clock::now() - std::chrono::seconds(2);
  ASSERT_TRUE(TickUntil(plug, unit, kProbeLimit, [&] {
    bool listed = false;
    for (const nlohmann::json& list : plug.Documents(kTagMidiPortList)) listed = listed || listsTheUnit(list);
    if (!listed && Clock::now() - lastAsked >= std::chrono::seconds(1)) {
      plug.PostTagged(kTagMidiPortRefresh, "");
      lastAsked = Clock::now();
    }
    return listed;
  })) << "the unit's ports were never listed";
  plug.SelectPort("in", kUnitSpeaks);
  plug.SelectPort("out", kUnitHears);
  const std::vector<nlohmann::json> lists = plug.Documents(kTagMidiPortList);
  ASSERT_EQ(lists.size(), 2u);
  for (const nlohmann::json& list : lists) {
    EXPECT_FALSE(list.contains("openFailed")) << list.dump();
    EXPECT_NE(std::find(list["inputs"].begin(), list["inputs"].end(), kUnitSpeaks), list["inputs"].end());
    EXPECT_NE(std::find(list["outputs"].begin(), list["outputs"].end(), kUnitHears), list["outputs"].end());
  }
  EXPECT_EQ(lists.back()["selectedIn"], kUnitSpeaks);
  EXPECT_EQ(lists.back()["selectedOut"], kUnitHears);

  // The probe learns channel 3 from the unit's SYS setup; the owed master
  // tune (0: 40 hex) follows on that channel, and PLAY presses bring the unit
  // from single into the performance mode the plug-in plays. A request or
  // an answer lost on the wire in an xrun waits for the probe's next round
  // (16 channels, 1.5 s apart): the wait is renewed when the request on the
  // unit's channel, or its answer, was lost in an xrun, three times at most.
  HardwareLink& link = plug.Plug().Link();
  bool found = false;
  for (int wait = 0; wait < 3 && !found; ++wait) {
    const std::size_t heardBefore = unit.heard.size();
    const int requestsBefore = writes.Count(SetupRequest(kUnitChannel));
    found = TickUntil(plug, unit, kProbeLimit, [&] {
      return link.LearnedChannel() >= 0 && link.Mode() == UnitMode::kPerformance && unit.mode == "performance" &&
             link.ModeSwitch() == nullptr;
    });
    if (!LostInAnXrun(wire, unit, heardBefore, SetupRequest(kUnitChannel), requestsBefore)) break;
  }
  ASSERT_TRUE(found) << "learned channel " << link.LearnedChannel() << ", link mode " << UnitModeName(link.Mode())
                     << ", unit mode " << unit.mode << Story(log, unit);
  EXPECT_EQ(link.LearnedChannel(), kUnitChannel);
  EXPECT_TRUE(unit.HasHeard(SetupRequest(kUnitChannel)));
  const Bytes masterTune{0xF0, 0x43, static_cast<uint8_t>(0x10 + n), 0x10, 0x7B, 0x00, 0x40, 0xF7};
  EXPECT_TRUE(HeardUnlessLostInAnXrun(wire, unit, masterTune));
  EXPECT_TRUE(unit.HasHeard({0xF0, 0x43, static_cast<uint8_t>(0x10 + n), 0x13, 0x44, 0x7F, 0xF7}));
  EXPECT_EQ(log.Lines("HardwareLink: the TX81Z answers"),
            (Lines{"HardwareLink: the TX81Z answers on basic receive channel 3 (learned from the unit's SYS setup)"}));
  // The page is told the link's state.
  ASSERT_TRUE(TickUntil(plug, unit, kMessageLimit, [&] {
    plug.ReadPerformanceState();
    return plug.state.value("hardwareMode", "") == "performance";
  }));
  EXPECT_EQ(plug.state["hardwareInPort"], kUnitSpeaks);
  EXPECT_EQ(plug.state["hardwareOutPort"], kUnitHears);

  // A voice edit and a Performance edit on the page reach the unit as the
  // parameter changes of its own numbering, on its channel: algorithm 5
  // (VCED 52), part 2 panned hard left (PCED 12 + 9, output assign I).
  const Bytes algorithm5{0xF0, 0x43, static_cast<uint8_t>(0x10 + n), 0x12, 0x34, 0x04, 0xF7};
  const Bytes part2Left{0xF0, 0x43, static_cast<uint8_t>(0x10 + n), 0x10, 12 + 9, 0x01, 0xF7};
  const Heard algorithmHeard =
      StepUntilHeard(plug, unit, wire, algorithm5, [&] { plug.SetParameter(kAlgorithm, 4.0); });
  ASSERT_TRUE(algorithmHeard.ok) << algorithmHeard.failure;
  const Heard panHeard = StepUntilHeard(plug, unit, wire, part2Left, [&] {
    plug.Documents(kTagPresetResult);
    plug.EditPart("pan", 1, 0);
    const std::vector<nlohmann::json> results = plug.Documents(kTagPresetResult);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value("status", ""), "ok") << results[0].dump();
  });
  ASSERT_TRUE(panHeard.ok) << panHeard.failure;

  // The unit echoes from now on.
  ASSERT_TRUE(unit.Send("--echo=on"));
  ASSERT_TRUE(TickUntil(plug, unit, kMessageLimit, [&] {
    return std::find(unit.replies.begin(), unit.replies.end(), "ok --echo=on") != unit.replies.end();
  }));
  const std::size_t heardBefore = unit.heard.size();

  // Each edit goes out once: its echo is applied (the page is told the
  // value) without being mirrored back. Part 4 volume 80 (PCED 36 + 8),
  // then OP1 coarse 5 (VCED 11 + 13 x 3), whose echo is the last thing the
  // unit says.
  const Bytes part4Volume{0xF0, 0x43, static_cast<uint8_t>(0x10 + n), 0x10, 36 + 8, 80, 0xF7};
  const Bytes coarse5{0xF0, 0x43, static_cast<uint8_t>(0x10 + n), 0x12, 0x32, 0x05, 0xF7};
  const Bytes algorithm7{0xF0, 0x43, static_cast<uint8_t>(0x10 + n), 0x12, 0x34, 0x06, 0xF7};
  // Messages like these went out before.
  const std::array<int, 3> sentBefore{writes.Count(part4Volume), writes.Count(coarse5), writes.Count(algorithm7)};
  const Heard volumeHeard =
      StepUntilHeard(plug, unit, wire, part4Volume, [&] { plug.EditPart("volume", 3, 80); });
  ASSERT_TRUE(volumeHeard.ok) << volumeHeard.failure;
  // The echo is remembered at some time after the last check that did not
  // see it yet, and never before the edit it echoes (a step done again after
  // a message lost in an xrun waited for nothing in between).
  int coarseScripts = 0;
  auto echoTaken = Clock::now();
  const Heard coarseHeard = StepUntilHeard(
      plug, unit, wire, coarse5,
      [&] {
        coarseScripts = plug.ValueScripts(kOp1Coarse);
        echoTaken = Clock::now();
        plug.SetParameter(kOp1Coarse, 5.0);
      },
      [&] {
        // The echo applied: the page is told the value.
        const bool taken = plug.ValueScripts(kOp1Coarse) > coarseScripts;
        if (!taken) echoTaken = Clock::now();
        return taken;
      });
  ASSERT_TRUE(coarseHeard.ok) << coarseHeard.failure;

  // The host merges the unit's echo into the plug-in's MIDI input within
  // the second: dropped before it is taken. Then a message of the host's
  // own, which is passed on to the unit; everything the unit hears arrives
  // in order, so what it heard before that shows what went out.
  plug.host->AddSysEx(plug.host->Position(), coarse5);
  plug.Tick();
  const auto hostCopyTaken = Clock::now();
  const Heard hostHeard = StepUntilHeard(plug, unit, wire, algorithm7,
                                         [&] { plug.host->AddSysEx(plug.host->Position(), algorithm7); });
  ASSERT_TRUE(hostHeard.ok) << hostHeard.failure;
  ASSERT_LT(hostCopyTaken - echoTaken, std::chrono::milliseconds(SysExFingerprint::kEchoWindowMs))
      << "the machine stalled past the echo window; the host's copy came too late to count as the echo";

  // Each edit went out once each time the page made it, never for its echo
  // or the host's copy of that; the unit heard what reached it, in order.
  EXPECT_EQ(writes.Count(part4Volume) - sentBefore[0], volumeHeard.steps);
  EXPECT_EQ(writes.Count(coarse5) - sentBefore[1], coarseHeard.steps);
  EXPECT_EQ(writes.Count(algorithm7) - sentBefore[2], hostHeard.steps);
  std::vector<Bytes> expected(static_cast<std::size_t>(volumeHeard.heard), part4Volume);
  expected.insert(expected.end(), static_cast<std::size_t>(coarseHeard.heard), coarse5);
  expected.insert(expected.end(), static_cast<std::size_t>(hostHeard.heard), algorithm7);
  const std::vector<Bytes> heardSince(unit.heard.begin() + static_cast<std::ptrdiff_t>(heardBefore),
                                      unit.heard.end());
  const int doneAgain = volumeHeard.steps + coarseHeard.steps + hostHeard.steps - 3;
  EXPECT_EQ(heardSince, expected) << doneAgain << " step(s) done again after the wire lost a message in an xrun";
  std::printf("%d xruns while the link ran; %d step(s) done again\n", xruns.Xruns(), doneAgain);
  EXPECT_EQ(log.Lines("HostSysExIn"), (Lines{"HostSysExIn: first sysex accepted from the host MIDI in (7 bytes)"}));
  EXPECT_EQ(log.Lines("HardwareLink: forwarding"),
            (Lines{"HardwareLink: forwarding TX81Z SysEx from the host MIDI IN to the unit (7 bytes first)"}));
  EXPECT_EQ(plug.Plug().Params().At(kOp1Coarse).Value(), 5.0);
  EXPECT_EQ(plug.Plug().Params().At(kAlgorithm).Value(), 6.0);
  // Nothing the unit said, nor anything for it, went to the host's output.
  EXPECT_EQ(plug.host->SysExOutCount(), 0);
  EXPECT_EQ(plug.Plug().MidiPorts().InputDrops(), 0u) << "the link's input had no room for what the unit said";
}

}  // namespace
}  // namespace tarn
