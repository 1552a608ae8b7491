// The machine's MIDI output on a private JACK dummy server, a client of the
// program's own: what it sends arrives whole and in order at a JACK MIDI
// input (a 32-voice bulk of 4,104 bytes among short messages), its periods
// allocate nothing, and its port closes when the server goes and opens
// again on the server that follows.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/JackMidiOutput.h"
#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"
#include "tests/support/CountingAllocator.h"  // once per program: it replaces the allocation functions
#include "tests/support/JackDummyServer.h"
#include "tests/support/JackKeyboardActivatedLater.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/JackWire.h"
#include "tests/support/LoadedMachine.h"

namespace tarn::platform {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;

// A bulk of 4,104 bytes, the size of a TX81Z 32-voice dump, with every
// data value somewhere in it.
Bytes BigSysEx() {
  Bytes bytes(4104);
  bytes.front() = 0xF0;
  for (std::size_t i = 1; i + 1 < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 128);
  bytes.back() = 0xF7;
  return bytes;
}

using Synth = test::JackKeyboardActivatedLater;

// A synthesizer: a JACK MIDI input of this process ("synth:in") that takes
// everything.
std::unique_ptr<Synth> Synthesizer() {
  auto synth = std::make_unique<Synth>("synth", "", "in");
  EXPECT_TRUE(synth->ReceivingOk() && synth->Activate());
  return synth;
}

void OpenByName(MidiOutput& output, const std::string& name) {
  const unsigned count = output.PortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (output.PortName(i) == name) {
      output.OpenPort(i, "out");
      return;
    }
  }
  FAIL() << name << " is not listed";
}

using test::kGiveUp;

// What the synthesizer received until enough(what came) held or the time
// given had passed.
template <typename Enough>
std::vector<Bytes> Received(Synth& synth, std::chrono::milliseconds within, Enough enough) {
  std::vector<Bytes> messages;
  const auto until = std::chrono::steady_clock::now() + within;
  while (!enough(messages) && std::chrono::steady_clock::now() < until) {
    Bytes message = synth.Received();
    if (message.empty()) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    messages.push_back(std::move(message));
  }
  return messages;
}
// Everything that arrives within the time given.
std::vector<Bytes> Received(Synth& synth, std::chrono::milliseconds within) {
  return Received(synth, within, [](const std::vector<Bytes>&) { return false; });
}

// A new connection carries MIDI from the server's next graph change on,
// which a loaded machine delays: a harmless note-off goes until one arrives
// (and the copies sent meanwhile have come too).
const Bytes kConnectionProbe{0x8F, 0, 0};

bool AwaitConnection(MidiOutput& output, Synth& synth) {
  const Bytes& probe = kConnectionProbe;
  for (const auto until = std::chrono::steady_clock::now() + kGiveUp; std::chrono::steady_clock::now() < until;) {
    output.SendMessage(probe.data(), probe.size());
    if (!Received(synth, 10ms).empty()) {
      Received(synth, 50ms);
      return true;
    }
  }
  return false;
}

std::string Describe(const std::vector<Bytes>& messages) {
  std::string text;
  for (const Bytes& message : messages) {
    char head[16];
    std::snprintf(head, sizeof head, "%02X", message.front());
    text += std::string(text.empty() ? "" : " ") + head + "(" + std::to_string(message.size()) + " bytes)";
  }
  return text.empty() ? "nothing" : text;
}

// The output's port and the synthesizer, watched at both ends: made before
// either opens.
test::JackWire OutputToSynth() { return test::JackWire("Tarnwick test out:out", "synth"); }

// The messages, sent at once, arrive whole and in order. A burst goes
// again only when the synthesizer did not read each period the output
// wrote it into whole and once (a loaded server drops the MIDI of a period
// whose reader is late, or lets it read a period twice), once the
// synthesizer has read past it. Anything else fails: a message the output
// did not write into a period, or one of a period read whole once that did
// not come, came twice or out of order.
bool BurstArrivesWholeAndInOrder(MidiOutput& output, Synth& synth, const std::vector<Bytes>& burst,
                                 const test::JackWire& wire) {
  for (const auto giveUp = std::chrono::steady_clock::now() + kGiveUp; std::chrono::steady_clock::now() < giveUp;) {
    const std::size_t mark = wire.Mark();
    for (const Bytes& message : burst) output.SendMessage(message.data(), message.size());
    const auto sent = std::chrono::steady_clock::now();
    // Until the output wrote it all and the synthesizer read past it.
    std::optional<std::vector<uint64_t>> periods;
    bool readPast = false;
    while (std::chrono::steady_clock::now() < sent + kGiveUp) {
      periods = wire.PeriodsOf(burst, mark);
      readPast = periods && wire.ReadPast(*std::max_element(periods->begin(), periods->end()));
      if (readPast) break;
      std::this_thread::sleep_for(1ms);
    }
    std::vector<Bytes> came;
    for (Bytes message = synth.Received(); !message.empty(); message = synth.Received()) {
      if (message != kConnectionProbe) came.push_back(std::move(message));
    }
    if (!periods) {
      ADD_FAILURE() << "the output did not write the whole burst into its periods; there came " << Describe(came)
                    << " of " << Describe(burst);
      return false;
    }
    if (!readPast) {
      ADD_FAILURE() << "the synthesizer read nothing after the burst's periods for " << kGiveUp.count() << " s";
      return false;
    }
    if (wire.ReadWholeOnce(*periods)) {
      if (came == burst) return true;
      ADD_FAILURE() << "there came " << Describe(came) << " of " << Describe(burst)
                    << ", though the synthesizer read whole, once, each period the output wrote it into ("
                    << wire.Describe(*periods) << ")";
      return false;
    }
    std::printf("[ wire     ] the burst goes again: there came %s of %s (%s)\n", Describe(came).c_str(),
                Describe(burst).c_str(), wire.Describe(*periods).c_str());
  }
  ADD_FAILURE() << "for " << kGiveUp.count() << " s the synthesizer read no burst whole";
  return false;
}

TEST(MidiOutputJack, ShortMessagesAndA4104ByteBulkArriveWholeAndInOrder) {
  SetMidiStackLog([](const std::string&) {});
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  const test::JackWire wire = OutputToSynth();
  auto synth = Synthesizer();
  std::unique_ptr<MidiOutput> output = SystemMidi().CreateOutput("Tarnwick test out");
  OpenByName(*output, "synth:in");
  ASSERT_TRUE(output->IsPortOpen());
  ASSERT_TRUE(AwaitConnection(*output, *synth));

  const Bytes note{0x90, 60, 100};
  const Bytes controller{0xB3, 7, 99};
  const Bytes bulk = BigSysEx();
  EXPECT_TRUE(BurstArrivesWholeAndInOrder(*output, *synth, {note}, wire));
  EXPECT_TRUE(BurstArrivesWholeAndInOrder(*output, *synth, {bulk}, wire));
  EXPECT_TRUE(BurstArrivesWholeAndInOrder(*output, *synth, {note, bulk, controller, bulk, {0x80, 60, 0}}, wire));
  output->ClosePort();
  EXPECT_FALSE(output->IsPortOpen());
  SetMidiStackLog({});
}

// The message that ends a burst: a note-off no burst holds otherwise.
const Bytes kEndMark{0x8F, 0x7F, 0x7F};

// A JACK MIDI input ("counter:in") that only counts the events it receives
// and among them the end marks: its periods allocate nothing either.
class EventCounter {
 public:
  EventCounter() {
    if (!mClient.Ok()) return;
    mPort = jack_port_register(mClient.Get(), "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    mClient.OnProcess<EventCounter, &EventCounter::Process>(this);
    mOk = mPort != nullptr && mClient.Activate();
  }
  EventCounter(const EventCounter&) = delete;
  EventCounter& operator=(const EventCounter&) = delete;

  bool Ok() const { return mOk; }
  long Events() const { return mEvents.load(std::memory_order_acquire); }
  long EndMarks() const { return mEndMarks.load(std::memory_order_acquire); }

 private:
  void Process(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(mPort, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    long marks = 0;
    for (uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0 || event.size != kEndMark.size()) continue;
      if (std::equal(kEndMark.begin(), kEndMark.end(), event.buffer)) ++marks;
    }
    mEvents.fetch_add(count, std::memory_order_release);
    mEndMarks.fetch_add(marks, std::memory_order_release);
  }

  jack_port_t* mPort = nullptr;
  bool mOk = false;
  std::atomic<long> mEvents{0};
  std::atomic<long> mEndMarks{0};
  // Last: it closes before what its periods count goes.
  test::JackTestClient mClient{"counter"};
};

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds within = 60s) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// JACK's thread takes the queued notes and bulks period after period (64
// frames: many periods; more than the queue holds, so sending also waits
// for room) without allocating; nothing else of the test allocates
// meanwhile (the counter's thread does not, the test only sends what it
// made before and waits). A loaded machine may lose a period's events, so
// the burst goes again (five times at most) until its end mark arrives.
TEST(MidiOutputJack, ItsPeriodsAllocateNothingWhileItPlays) {
  test::JackDummyServer server(64);
  ASSERT_TRUE(server.Running()) << server.Error();
  EventCounter counter;
  ASSERT_TRUE(counter.Ok());
  JackMidiOutput output;
  std::string error;
  ASSERT_TRUE(output.Open("Tarnwick test out", "out", error)) << error;
  ASSERT_TRUE(output.Connect("counter:in", error)) << error;
  // A new connection carries MIDI from the server's next graph change on.
  ASSERT_TRUE(WaitFor([&] {
    output.Send(kEndMark.data(), kEndMark.size(), error);
    std::this_thread::sleep_for(10ms);
    return counter.EndMarks() > 0;
  }));

  std::vector<Bytes> burst;
  for (int i = 0; i < 300; ++i) {
    burst.push_back(i % 50 == 0 ? BigSysEx() : Bytes{0x90, static_cast<uint8_t>(i % 128), 100});
  }
  burst.push_back(kEndMark);
  error.reserve(256);
  long allocations = -1;
  bool sent = true;
  bool arrived = false;
  const long eventsBefore = counter.Events();
  {
    test::CountAllocations count;
    for (int attempt = 0; attempt < 5 && sent && !arrived; ++attempt) {
      const long marks = counter.EndMarks();
      for (const Bytes& message : burst) sent = output.Send(message.data(), message.size(), error) && sent;
      arrived = WaitFor([&] { return counter.EndMarks() > marks; }, 10s);
    }
    allocations = count.Count();
  }
  ASSERT_TRUE(sent) << error;
  ASSERT_TRUE(arrived) << counter.Events() - eventsBefore << " events arrived";
  EXPECT_EQ(allocations, 0);
  output.Close();
}

TEST(MidiOutputJack, ItsPortClosesWhenTheServerGoesAndOpensOnTheNextOne) {
  SetMidiStackLog([](const std::string&) {});
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  const test::JackWire wire = OutputToSynth();
  std::unique_ptr<MidiOutput> output = SystemMidi().CreateOutput("Tarnwick test out");
  const Bytes note{0x90, 60, 100};

  for (int life = 0; life < 3; ++life) {
    SCOPED_TRACE(life);
    auto synth = Synthesizer();
    OpenByName(*output, "synth:in");
    ASSERT_TRUE(output->IsPortOpen());
    ASSERT_TRUE(AwaitConnection(*output, *synth));
    EXPECT_TRUE(BurstArrivesWholeAndInOrder(*output, *synth, {note}, wire));

    synth.reset();
    ASSERT_TRUE(server.Restart()) << server.Error();
    const auto until = std::chrono::steady_clock::now() + kGiveUp;
    while (output->IsPortOpen() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(output->IsPortOpen()) << "the port of the server that went still counts as open";
    // Sending to it fails instead of waiting for the server for ever.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_ANY_THROW(output->SendMessage(note.data(), note.size()));
    EXPECT_LT(std::chrono::steady_clock::now() - before, kGiveUp);
    output->ClosePort();
  }
  SetMidiStackLog({});
}

}  // namespace
}  // namespace tarn::platform
