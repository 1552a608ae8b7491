/*
 * Writes what the machine's MIDI stack offers as "MidiStack:" log lines in a fixed order, one per
 * query of the given MidiStackQuery. Each answer is only formatted, never checked, so a missing
 * server, device, version or back-end shows up in the line itself as "not reachable", "not
 * present", "(unknown)" or "none". The operating system line alone is skipped when its query has
 * no answer.
 */
#include "midi/MidiStackLog.h"

#include <string>

#include "core/base/Log.h"

namespace tarn {

void LogMidiStack(const platform::MidiStackQuery& stack) {
  if (const auto os = stack.OperatingSystem()) Log("MidiStack: %s %s", os->name.c_str(), os->release.c_str());

  const platform::AudioServerInfo jack = stack.JackServer();
  if (jack.reachable) {
    Log("MidiStack: JACK server '%s': RUNNING (%u Hz)", jack.name.c_str(), jack.sampleRate);
  } else {
    Log("MidiStack: JACK server '%s': not reachable (status=0x%x)", jack.name.c_str(), jack.status);
  }

  const platform::SequencerInfo sequencer = stack.Sequencer();
  if (!sequencer.present) {
    Log("MidiStack: %s: not present", sequencer.device.c_str());
  } else {
    Log("MidiStack: %s: present, version %s", sequencer.device.c_str(),
        sequencer.version.empty() ? "(unknown)" : sequencer.version.c_str());
  }

  const platform::MidiLibraryInfo library = stack.MidiLibrary();
  std::string apis;
  // Joins the back-end names with ", ": {"ALSA", "JACK"} gives "ALSA, JACK". An empty list leaves
  // apis empty, and the line then says none.
  for (const std::string& api : library.apis) apis += (apis.empty() ? "" : ", ") + api;
  Log("MidiStack: RtMidi %s, APIs: %s", library.version.empty() ? "(unknown)" : library.version.c_str(),
      apis.empty() ? "none" : apis.c_str());
}

}  // namespace tarn
