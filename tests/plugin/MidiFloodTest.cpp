// A block that brings more MIDI than the queue holds: note-ons are lost
// before anything that ends a note, so no note is left sounding.
#include <functional>

#include <gtest/gtest.h>

#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

constexpr int kBlock = 512;
constexpr int kMessages = 20000;

// Cycles through 84 notes from 24 up to 107, so a flood of 20000 messages plays each note many
// times over; i = 84 gives 24 again.
int Note(int i) { return 24 + i % 84; }

struct Flood {
  const char* name;
  std::function<void(HeadlessHost&)> add;  // exactly kMessages messages, in frame order
};

TEST(MidiFlood, TwentyThousandMessagesInOneBlockLeaveNoNoteSounding) {
  const Flood floods[] = {
      {"pairs under the sustain pedal",
       [](HeadlessHost& host) {
         host.AddControlChange(0, 64, 127);
         // 9999 on/off pairs plus the two pedal changes make exactly 20000 messages. Frame i * 511
         // / 9999 climbs from 0 and stays below 511, so the pedal release at frame 511 comes last.
         const int pairs = (kMessages - 2) / 2;
         for (int i = 0; i < pairs; ++i) {
           const int frame = i * (kBlock - 1) / pairs;
           host.AddNoteOn(frame, Note(i), 100);
           host.AddNoteOff(frame, Note(i));
         }
         host.AddControlChange(kBlock - 1, 64, 0);
       }},
      {"note-ons, then all notes off",
       [](HeadlessHost& host) {
         // 19999 note-ons at frames i * 511 / 20000, all below 511, so the controller 123 that
         // ends them is the 20000th message and the last one in the block.
         for (int i = 0; i < kMessages - 1; ++i) host.AddNoteOn(i * (kBlock - 1) / kMessages, Note(i), 100);
         host.AddControlChange(kBlock - 1, 123, 0);
       }},
      {"all note-ons, then all note-offs",
       [](HeadlessHost& host) {
         const int notes = kMessages / 2;
         // Ten thousand note-ons fall in frames 0 to 254 and ten thousand note-offs in frames 256
         // to 510, so every note-off comes after every note-on.
         for (int i = 0; i < notes; ++i) host.AddNoteOn(i * 255 / notes, Note(i), 100);
         for (int i = 0; i < notes; ++i) host.AddNoteOff(256 + i * 255 / notes, Note(i));
       }},
  };
  for (const Flood& flood : floods) {
    const test::LogCapture log;
    auto host = test::MakeHost(48000.0, kBlock);
    flood.add(*host);
    host->Render(kBlock);
    const SingleEngine& engine = host->Plug().Single();
    // After one block, every slot must be free and none may be held by the pedal, whichever kind
    // of message the full queue dropped.
    for (int slot = 0; slot < SingleEngine::kSlotCount; ++slot) {
      EXPECT_EQ(engine.Slot(slot).note, -1) << flood.name << ", slot " << slot;
      EXPECT_FALSE(engine.Slot(slot).sustained) << flood.name << ", slot " << slot;
    }
    // Said once, by the idle handler.
    host->Plug().OnIdle();
    // The second idle tick must not repeat the message; the count below stays at one.
    host->Plug().OnIdle();
    EXPECT_EQ(log.Lines("MIDI: the block's queue of 8192 messages was full").size(), 1u) << flood.name;
  }
}

}  // namespace
}  // namespace tarn
