/*
 * A MIDI system for runs with MIDI off: creating an input or an output port always throws a
 * runtime_error naming that, and nothing is opened.
 */
#include <stdexcept>

#include "platform/MidiPorts.h"

namespace tarn::platform {

namespace {

class NoMidiSystem final : public MidiSystem {
 public:
  std::unique_ptr<MidiInput> CreateInput(const std::string&, unsigned) override { throw Off(); }
  std::unique_ptr<MidiOutput> CreateOutput(const std::string&) override { throw Off(); }

 private:
  static std::runtime_error Off() { return std::runtime_error("MIDI is off in this run"); }
};

}  // namespace

// One shared instance for the process, built on the first call.
MidiSystem& NoMidi() {
  static NoMidiSystem system;
  return system;
}

}  // namespace tarn::platform
