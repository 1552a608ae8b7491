#pragma once
// The simulated TX81Z behind a pair of JACK MIDI ports of its own: what is
// sent to "<client> In:TX81Z in" is what the unit hears, and what it says
// leaves on "<client>:TX81Z out" in pieces of at most 1,000 bytes, as a MIDI
// interface hands a long bulk on. The unit itself runs on a fake MIDI system
// that this relay carries to and from JACK; times are the caller's
// milliseconds. JACK_DEFAULT_SERVER chooses the server.
#include <RtMidi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fakes/FakeMidiPorts.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/SimulatedTx81z.h"

namespace tarn::test {

class SimulatedTx81zOnJack {
 public:
  static constexpr std::size_t kPieceBytes = 1000;

  explicit SimulatedTx81zOnJack(const std::string& client)
      : mIn(RtMidi::UNIX_JACK, client + " In", 64), mOut(client, "TX81Z out") {
    if (!mOut.Ok()) throw std::runtime_error("the JACK port \"TX81Z out\" could not be made");
    mFake.inputs = {"TX81Z"};
    mFake.outputs = {"TX81Z"};
    mIn.ignoreTypes(false, true, true);
    mIn.openVirtualPort("TX81Z in");
    mAnswers = mFake.CreateInput("relay", 64);
    mAnswers->IgnoreTypes(false, true, true);
    mAnswers->OpenPort(0, "relay");
  }

  // The port names as other JACK clients see them.
  static std::string HearingPort(const std::string& client) { return client + " In:TX81Z in"; }
  static std::string SpeakingPort(const std::string& client) { return client + ":TX81Z out"; }

  SimulatedTx81z& Unit() { return mUnit; }

  // Carries what arrived to the unit, lets it answer what is due by nowMs
  // and puts what it said on the wire.
  void Step(int64_t nowMs) {
    std::vector<uint8_t> bytes;
    for (mIn.getMessage(&bytes); !bytes.empty(); mIn.getMessage(&bytes)) mFake.sent.push_back({"TX81Z", bytes});
    mUnit.Step(nowMs);
    for (mAnswers->GetMessage(bytes); !bytes.empty(); mAnswers->GetMessage(bytes)) SendInPieces(bytes);
  }

 private:
  // One message at a time: pieces of two messages never share an event.
  void SendInPieces(const std::vector<uint8_t>& message) {
    for (std::size_t from = 0; from < message.size();) {
      const std::size_t size = std::min(kPieceBytes, message.size() - from);
      const std::vector<uint8_t> piece(message.begin() + static_cast<std::ptrdiff_t>(from),
                                       message.begin() + static_cast<std::ptrdiff_t>(from + size));
      mOut.Send(piece);
      from += size;
    }
  }

  platform::FakeMidiSystem mFake;
  SimulatedTx81z mUnit{mFake, "TX81Z", "TX81Z"};
  RtMidiIn mIn;
  // Not RtMidi's output: it frees its queue while its client may still be
  // in a period, which could crash the unit as it quits.
  JackKeyboard mOut;
  std::unique_ptr<platform::MidiInput> mAnswers;
};

}  // namespace tarn::test
