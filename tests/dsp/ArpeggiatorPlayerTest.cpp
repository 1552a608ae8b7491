#include "dsp/ArpeggiatorPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "dsp/EffectChain.h"
#include "dsp/EffectChainHandover.h"

namespace tarn::dsp {
namespace {

static_assert(std::is_same_v<EffectChain::Arpeggiator, Arpeggiator>, "type 12 of the chain is the arpeggiator");

enum Knob { kMode = 0, kOctaves = 1, kRate = 2, kGate = 3, kSwing = 4, kHold = 5 };
constexpr double kGateHalf = 0.45 / 0.95;

// What the engines were told, one line per call.
class RecordingSink final : public ArpNoteSink {
 public:
  void ArpNoteOn(int note, int channel, int velocity) override {
    calls.push_back("on " + std::to_string(note) + " ch" + std::to_string(channel) + " v" + std::to_string(velocity));
  }
  void ArpNoteOff(int note, int channel) override {
    calls.push_back("off " + std::to_string(note) + " ch" + std::to_string(channel));
  }
  std::vector<std::string> calls;
};

// Plays a block the way the render loop does: sub-blocks end at the next
// event, each event is played at the start of its sub-block. Returns the
// sub-block starts.
std::vector<int> PlayBlock(ArpeggiatorPlayer& player, int nFrames, ArpNoteSink& sink) {
  std::vector<int> starts;
  for (int v = 0; v < nFrames;) {
    starts.push_back(v);
    player.PlayDue(v, sink);
    const int next = player.NextEventOffset();
    v = next > v ? next : nFrames;
  }
  return starts;
}

// 1/64 at 120 BPM and 48 kHz: a step every 1500 samples, gate 0.5 ends
// each note after 750.
void SetFast(Arpeggiator& arp) {
  arp.SetParam(kRate, 0.0);
  arp.SetParam(kGate, kGateHalf);
}

TEST(ArpeggiatorPlayerTest, PlaysEachEventAtTheStartOfItsSubBlock) {
  Arpeggiator arp;
  SetFast(arp);
  ArpeggiatorPlayer player;
  RecordingSink sink;
  EXPECT_TRUE(player.BeginBlock(&arp, 2000, 0.0, false, sink));  // the arpeggiator appeared
  arp.NoteOn(60, 100.0 / 127.0, 3);
  arp.NoteOn(64, 1.0 / 127.0, 9);
  EXPECT_EQ(PlayBlock(player, 2000, sink), std::vector<int>{0});  // nothing yet: the notes came after
  EXPECT_FALSE(player.BeginBlock(&arp, 2000, 0.0, false, sink));
  EXPECT_EQ(PlayBlock(player, 2000, sink), (std::vector<int>{0, 750, 1500}));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"on 60 ch3 v100", "off 60 ch3", "on 64 ch9 v1"}));
  EXPECT_EQ(player.StartedNoteCount(), 1);
  EXPECT_EQ(player.NextEventOffset(), -1);
}

TEST(ArpeggiatorPlayerTest, AResetOfTheArpeggiatorReleasesItsNotesAtTheNextBlock) {
  Arpeggiator arp;
  arp.SetParam(kGate, 1.0);  // tied: notes stay on until the next step
  ArpeggiatorPlayer player;
  RecordingSink sink;
  arp.NoteOn(60, 1.0, 4);
  player.BeginBlock(&arp, 512, 0.0, false, sink);  // takes over and resets: the note is gone
  arp.NoteOn(60, 1.0, 4);
  arp.NoteOn(67, 1.0, 2);
  player.BeginBlock(&arp, 512, 0.0, false, sink);
  PlayBlock(player, 512, sink);
  sink.calls.clear();
  arp.Reset();  // as the chain's hand-over does at a block start
  player.BeginBlock(&arp, 512, 0.0, false, sink);
  PlayBlock(player, 512, sink);
  EXPECT_EQ(sink.calls, std::vector<std::string>{"off 60 ch4"});
  EXPECT_EQ(player.StartedNoteCount(), 0);
}

TEST(ArpeggiatorPlayerTest, AnArpeggiatorThatIsReplacedOrGoesAwayHasItsNotesReleased) {
  Arpeggiator first;
  Arpeggiator second;
  ArpeggiatorPlayer player;
  RecordingSink sink;
  player.BeginBlock(&first, 512, 0.0, false, sink);
  first.NoteOn(60, 1.0, 1);
  player.BeginBlock(&first, 512, 0.0, false, sink);
  PlayBlock(player, 512, sink);
  second.NoteOn(72, 1.0, 2);  // left over from an earlier turn: cleared on takeover
  const std::uint32_t secondBefore = second.Generation();
  EXPECT_TRUE(player.BeginBlock(&second, 512, 0.0, false, sink));
  EXPECT_EQ(second.Generation(), secondBefore + 1);
  EXPECT_EQ(player.Current(), &second);
  EXPECT_TRUE(player.BlockEvents().empty());
  second.NoteOn(62, 1.0, 2);
  player.BeginBlock(&second, 512, 0.0, false, sink);
  PlayBlock(player, 512, sink);
  EXPECT_FALSE(player.BeginBlock(nullptr, 512, 0.0, false, sink));
  EXPECT_EQ(player.NextEventOffset(), -1);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"on 60 ch1 v127", "off 60 ch1", "on 62 ch2 v127", "off 62 ch2"}));
}

TEST(ArpeggiatorPlayerTest, AResetControllerMidBlockReleasesAtOnceAndDropsTheRestOfTheBlock) {
  Arpeggiator arp;
  SetFast(arp);
  ArpeggiatorPlayer player;
  RecordingSink sink;
  player.BeginBlock(&arp, 2000, 0.0, false, sink);
  arp.NoteOn(60, 1.0, 5);
  arp.NoteOn(64, 1.0, 5);
  player.BeginBlock(&arp, 2000, 0.0, false, sink);
  ASSERT_EQ(player.BlockEvents().size(), 3u);  // 0 on 60, 750 off 60, 1500 on 64
  player.PlayDue(0, sink);
  player.ResetArpeggiator(&arp, sink);  // controller 123 at offset 100
  EXPECT_EQ(player.NextEventOffset(), -1);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"on 60 ch5 v127", "off 60 ch5"}));
  EXPECT_EQ(arp.Notes().Count(), 0);
  sink.calls.clear();
  player.BeginBlock(&arp, 2000, 0.0, false, sink);  // the reset was already answered
  PlayBlock(player, 2000, sink);
  EXPECT_EQ(sink.calls, std::vector<std::string>{});
}

TEST(ArpeggiatorPlayerTest, SwitchingTheArpeggiatorOffReleasesEveryNoteItStarted) {
  enum class Change { kTypeOff, kOtherType, kBypass, kResetActive };
  struct Case {
    std::string name;
    Change change;
  };
  const Case cases[] = {{"type Off", Change::kTypeOff},
                        {"another effect", Change::kOtherType},
                        {"bypass", Change::kBypass},
                        {"reset of the active effects", Change::kResetActive}};
  for (const Case& c : cases) {
    auto chain = std::make_unique<EffectChain>();
    EffectChainHandover handover;
    EffectChainHandover::SlotValues values{};
    values[kMode] = 1.0;  // Chord
    values[kGate] = 1.0;  // tied: the chord sounds until the next step
    handover.PostType(2, 12, values);
    handover.ApplyPending(*chain);
    ArpeggiatorPlayer player;
    RecordingSink sink;
    player.BeginBlock(chain->FindArpeggiator(), 512, 0.0, false, sink);
    chain->FindArpeggiator()->NoteOn(60, 1.0, 3);
    chain->FindArpeggiator()->NoteOn(64, 1.0, 7);
    player.BeginBlock(chain->FindArpeggiator(), 512, 0.0, false, sink);
    PlayBlock(player, 512, sink);
    ASSERT_EQ(player.StartedNoteCount(), 2) << c.name;
    sink.calls.clear();

    switch (c.change) {
      case Change::kTypeOff:
        handover.PostType(2, 0, values);
        break;
      case Change::kOtherType:
        handover.PostType(2, 4, values);
        break;
      case Change::kBypass:
        handover.PostBypass(2, true);
        break;
      case Change::kResetActive:
        handover.PostResetActive();
        break;
    }
    handover.ApplyPending(*chain);
    player.BeginBlock(chain->FindArpeggiator(), 512, 0.0, false, sink);
    PlayBlock(player, 512, sink);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"off 60 ch3", "off 64 ch7"})) << c.name;
    EXPECT_EQ(player.StartedNoteCount(), 0) << c.name;
  }
}

// The engines' view of the arpeggiator's notes: which are sounding. Any
// note struck twice or released while silent fails the run.
class CountingSink final : public ArpNoteSink {
 public:
  void ArpNoteOn(int note, int channel, int) override {
    if (sounding[static_cast<std::size_t>(note)] != 0 || channel < 0 || channel > 15) ++faults;
    sounding[static_cast<std::size_t>(note)] = 1;
    ++ons;
  }
  void ArpNoteOff(int note, int channel) override {
    if (sounding[static_cast<std::size_t>(note)] != 1 || channel < 0) ++faults;
    sounding[static_cast<std::size_t>(note)] = 0;
    ++offs;
  }
  int Sounding() const {
    int count = 0;
    for (int s : sounding) count += s;
    return count;
  }
  std::array<int, 128> sounding{};
  std::int64_t ons = 0;
  std::int64_t offs = 0;
  int faults = 0;
};

// The audio thread plays two slots that hold arpeggiators with random keys
// and reset controllers, while another thread changes their settings, types
// and bypasses, resets the chain and moves the host tempo; everything it
// changes goes through the hand-over. Every note started must be released
// exactly once.
TEST(ArpeggiatorPlayerTest, TwoThreadsNeverLeaveANoteSounding) {
  auto chain = std::make_unique<EffectChain>();
  EffectChainHandover handover;
  chain->SetType(0, 12);
  chain->SetType(1, 12);
  for (int s = 0; s < 2; ++s) {
    chain->SetParam(s, kRate, 0.0);
    chain->SetParam(s, kGate, kGateHalf);
  }
  std::atomic<double> hostTempo{480.0};
  std::atomic<bool> audioDone{false};
  // The control thread makes one change every few blocks, whatever the
  // speed of either thread (sanitizers slow them unevenly), so that the
  // patterns have time to play between resets.
  std::atomic<int> blocksDone{0};

  std::thread control([&] {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int lastBlock = 0;
    while (!audioDone.load(std::memory_order_acquire)) {
      const int block = blocksDone.load(std::memory_order_acquire);
      if (block < lastBlock + 3) {
        std::this_thread::yield();
        continue;
      }
      lastBlock = block;
      const int slot = static_cast<int>(random() % 2);
      switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
          // Rates up to 1/8, so that many notes play.
          const int knob = static_cast<int>(random() % 6);
          handover.PostParam(slot, knob, knob == kRate ? 0.5 * unit(random) : unit(random));
          break;
        }
        case 3: {
          EffectChainHandover::SlotValues values{};
          for (double& v : values) v = unit(random) * 0.3;
          handover.PostType(slot, random() % 3 == 0 ? 4 : 12, values);
          break;
        }
        case 4:
          handover.PostBypass(slot, random() % 3 == 0);
          break;
        case 5:
          handover.PostResetActive();
          break;
        default:
          hostTempo.store(random() % 10 == 0 ? 0.0 : 200.0 + 600.0 * unit(random), std::memory_order_relaxed);
          break;
      }
    }
  });

  ArpeggiatorPlayer player;
  CountingSink sink;
  std::mt19937 random(11);
  std::array<bool, 128> keyDown{};
  constexpr int kFrames = 256;
  double ppq = 0.0;
  bool transport = false;
  int takeoversWithNotesSounding = 0;
  int generations = 0;
  std::uint32_t lastGeneration = 0;

  auto runBlock = [&](bool playKeys) {
    handover.ApplyPending(*chain);
    chain->SetTempo(hostTempo.load(std::memory_order_relaxed));
    if (random() % 200 == 0) transport = !transport;
    Arpeggiator* arp = chain->FindArpeggiator();
    if (player.BeginBlock(arp, kFrames, ppq, transport, sink) && sink.Sounding() != 0) ++takeoversWithNotesSounding;
    if (arp != nullptr && arp->Generation() != lastGeneration) {
      lastGeneration = arp->Generation();
      ++generations;
    }
    for (int v = 0; v < kFrames;) {
      if (playKeys && random() % 4 == 0) {
        const int key = 48 + static_cast<int>(random() % 24);
        if (random() % 50 == 0) {
          player.ResetArpeggiator(arp, sink);  // controller 123
        } else if (arp != nullptr) {
          if (keyDown[static_cast<std::size_t>(key)]) {
            arp->NoteOff(key);
          } else {
            arp->NoteOn(key, static_cast<double>(1 + random() % 127) / 127.0, static_cast<int>(random() % 16));
          }
        }
        keyDown[static_cast<std::size_t>(key)] = !keyDown[static_cast<std::size_t>(key)];
      }
      player.PlayDue(v, sink);
      const int next = player.NextEventOffset();
      const int midiStep = 1 + static_cast<int>(random() % 64);
      v = std::min(next > v ? next : kFrames, v + midiStep);
    }
    ppq += kFrames * 480.0 / 60.0 / 48000.0;
    blocksDone.fetch_add(1, std::memory_order_release);
  };

  for (int block = 0; block < 6000; ++block) runBlock(true);
  audioDone.store(true, std::memory_order_release);
  control.join();

  // Let go of everything: hold off everywhere, every key up; the patterns
  // then run out on their own (a swung 1/2 step at 200 BPM lasts 0.9 s).
  for (int s = 0; s < 2; ++s) handover.PostParam(s, kHold, 0.0);
  hostTempo.store(200.0);
  runBlock(false);
  if (Arpeggiator* arp = chain->FindArpeggiator()) {
    for (int key = 0; key < 128; ++key) arp->NoteOff(key);
  }
  for (int block = 0; block < 48000 * 5 / kFrames; ++block) runBlock(false);

  EXPECT_EQ(sink.faults, 0);
  EXPECT_EQ(takeoversWithNotesSounding, 0);
  EXPECT_EQ(sink.Sounding(), 0);
  EXPECT_EQ(player.StartedNoteCount(), 0);
  EXPECT_EQ(sink.ons, sink.offs);
  EXPECT_GT(sink.ons, 500);
  EXPECT_GT(generations, 10);
}

}  // namespace
}  // namespace tarn::dsp
