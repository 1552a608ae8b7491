#pragma once
// What the machine's MIDI stack offers, read for the diagnostic log: when
// MIDI ports fail to open, the cause usually lies there. Every query only
// reads system state, never fails and never throws.

#include <optional>
#include <string>
#include <vector>

namespace tarn::platform {

struct OsRelease {
  std::string name;     // "Linux"
  std::string release;  // "6.1.0-18-amd64"
};

struct MidiLibraryInfo {
  std::string version;            // RtMidi's, "5.0.0"
  std::vector<std::string> apis;  // the back-ends compiled in: "alsa", "jack"
};

struct SequencerInfo {
  std::string device;   // "/dev/snd/seq"
  bool present = false;
  std::string version;  // the sound driver's version; empty when unknown
};

struct AudioServerInfo {
  std::string name;  // the JACK server this process would connect to
  bool reachable = false;
  unsigned sampleRate = 0;  // when reachable
  unsigned status = 0;      // the server library's failure bits when not
};

class MidiStackQuery {
 public:
  virtual ~MidiStackQuery() = default;
  // The operating system and its release; none when it cannot be had.
  virtual std::optional<OsRelease> OperatingSystem() const = 0;
  virtual MidiLibraryInfo MidiLibrary() const = 0;
  // The ALSA sequencer, through which hardware MIDI ports appear.
  virtual SequencerInfo Sequencer() const = 0;
  // The JACK server; asking connects briefly without starting one.
  virtual AudioServerInfo JackServer() const = 0;
};

// The machine's MIDI stack.
const MidiStackQuery& SystemMidiStack();

}  // namespace tarn::platform
