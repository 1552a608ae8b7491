/*
 * Answers each MIDI stack query from a public field a test can set, and counts the queries.
 */
#pragma once
// A MIDI stack whose facts a test sets.

#include "platform/MidiStack.h"

namespace tarn::platform {

class FakeMidiStack final : public MidiStackQuery {
 public:
  std::optional<OsRelease> os = OsRelease{"Linux", "6.1.0-test"};
  MidiLibraryInfo library{"5.0.0", {"alsa", "jack"}};
  SequencerInfo sequencer{"/dev/snd/seq", false, ""};
  AudioServerInfo jack{"default", false, 0, 0x11};
  mutable int queries = 0;

  // The comma operator bumps queries before the field's copy is returned. The member is mutable,
  // so the const queries can count.
  std::optional<OsRelease> OperatingSystem() const override { return ++queries, os; }
  MidiLibraryInfo MidiLibrary() const override { return ++queries, library; }
  SequencerInfo Sequencer() const override { return ++queries, sequencer; }
  AudioServerInfo JackServer() const override { return ++queries, jack; }
};

}  // namespace tarn::platform
