#pragma once
// A keyboard (or any MIDI device that sends) for tests: a JACK MIDI output
// port of this process ("keys:out" by default) that other clients connect
// to, made of the program's own JACK MIDI output, connected to nothing
// itself. RtMidi's JACK output is not used for it: its destructor frees its
// ring buffer while its client may still be in a period (a test that made
// and dropped twenty of them crashed in jack_ringbuffer_peek).
#include <string>
#include <vector>

#include "platform/JackMidiOutput.h"

namespace tarn::test {

class JackKeyboard {
 public:
  explicit JackKeyboard(const std::string& client = "keys", const std::string& port = "out") {
    std::string error;
    mOk = mOutput.Open(client, port, error);
  }

  bool Ok() const { return mOk; }

  // One message, sent whole in the next period; false with the output's
  // reason in error (when given) when the output did not take it.
  bool Send(const std::vector<unsigned char>& message, std::string* error = nullptr) {
    std::string reason;
    const bool taken = mOutput.Send(message.data(), message.size(), reason);
    if (error != nullptr) *error = reason;
    return taken;
  }

 private:
  platform::JackMidiOutput mOutput;
  bool mOk = false;
};

}  // namespace tarn::test
