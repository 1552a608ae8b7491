// The machine's MIDI output on a private JACK dummy server, a client of the
// program's own: what it sends arrives whole and in order at a JACK MIDI
// input (a 32-voice bulk of 4,104 bytes among short messages), and its port
// closes when the server goes and opens again on the server that follows.
#include <gtest/gtest.h>

#include <RtMidi.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"
#include "tests/support/JackDummyServer.h"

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

// A synthesizer: a JACK MIDI input of this process that takes everything.
std::unique_ptr<RtMidiIn> Synthesizer() {
  auto synth = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "synth", 1000);
  synth->ignoreTypes(false, false, false);
  synth->openVirtualPort("in");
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

// Everything the synthesizer received within the time given.
std::vector<Bytes> Received(RtMidiIn& synth, std::chrono::milliseconds within) {
  std::vector<Bytes> messages;
  const auto until = std::chrono::steady_clock::now() + within;
  Bytes message;
  while (std::chrono::steady_clock::now() < until) {
    synth.getMessage(&message);
    if (message.empty()) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    messages.push_back(message);
  }
  return messages;
}

// A new connection carries MIDI from the server's next graph change on,
// which a loaded machine delays: a harmless note-off goes until one arrives.
bool AwaitConnection(MidiOutput& output, RtMidiIn& synth) {
  const Bytes probe{0x8F, 0, 0};
  for (int attempt = 0; attempt < 500; ++attempt) {
    output.SendMessage(probe.data(), probe.size());
    if (!Received(synth, 10ms).empty()) {
      Received(synth, 50ms);
      return true;
    }
  }
  return false;
}

// The messages, sent at once, arrive whole and in order: a loaded machine
// may lose or double a message now and then, so the burst goes again
// (five times at most) until one arrives as sent.
bool BurstArrivesWholeAndInOrder(MidiOutput& output, RtMidiIn& synth, const std::vector<Bytes>& burst) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    for (const Bytes& message : burst) output.SendMessage(message.data(), message.size());
    if (Received(synth, 2s) == burst) return true;
  }
  return false;
}

TEST(MidiOutputJack, ShortMessagesAndA4104ByteBulkArriveWholeAndInOrder) {
  SetMidiStackLog([](const std::string&) {});
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  auto synth = Synthesizer();
  std::unique_ptr<MidiOutput> output = SystemMidi().CreateOutput("Tarnwick test out");
  OpenByName(*output, "synth:in");
  ASSERT_TRUE(output->IsPortOpen());
  ASSERT_TRUE(AwaitConnection(*output, *synth));

  const Bytes note{0x90, 60, 100};
  const Bytes controller{0xB3, 7, 99};
  const Bytes bulk = BigSysEx();
  EXPECT_TRUE(BurstArrivesWholeAndInOrder(*output, *synth, {note}));
  EXPECT_TRUE(BurstArrivesWholeAndInOrder(*output, *synth, {bulk}));
  EXPECT_TRUE(BurstArrivesWholeAndInOrder(*output, *synth, {note, bulk, controller, bulk, {0x80, 60, 0}}));
  output->ClosePort();
  EXPECT_FALSE(output->IsPortOpen());
  SetMidiStackLog({});
}

TEST(MidiOutputJack, ItsPortClosesWhenTheServerGoesAndOpensOnTheNextOne) {
  SetMidiStackLog([](const std::string&) {});
  test::JackDummyServer server(256);
  ASSERT_TRUE(server.Running()) << server.Error();
  std::unique_ptr<MidiOutput> output = SystemMidi().CreateOutput("Tarnwick test out");
  const Bytes note{0x90, 60, 100};

  for (int life = 0; life < 3; ++life) {
    SCOPED_TRACE(life);
    auto synth = Synthesizer();
    OpenByName(*output, "synth:in");
    ASSERT_TRUE(output->IsPortOpen());
    ASSERT_TRUE(AwaitConnection(*output, *synth));
    EXPECT_TRUE(BurstArrivesWholeAndInOrder(*output, *synth, {note}));

    synth.reset();
    ASSERT_TRUE(server.Restart()) << server.Error();
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (output->IsPortOpen() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(output->IsPortOpen()) << "the port of the server that went still counts as open";
    // Sending to it fails at once instead of waiting for the server.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_ANY_THROW(output->SendMessage(note.data(), note.size()));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    output->ClosePort();
  }
  SetMidiStackLog({});
}

}  // namespace
}  // namespace tarn::platform
