#pragma once
// The simulated TX81Z behind a pair of JACK MIDI ports of its own: what is
// sent to "<client> In:TX81Z in" is what the unit hears, and what it says
// leaves on "<client>:TX81Z out" in pieces of at most 1,000 bytes, as a MIDI
// interface hands a long bulk on. The unit itself runs on a fake MIDI system
// that this relay carries to and from JACK; times are the caller's
// milliseconds. JACK_DEFAULT_SERVER chooses the server.
//
// SimulatedTx81zActivatedLater is the same unit behind a MIDI interface's
// program whose client holds both ports ("<client>:TX81Z in" and
// "<client>:TX81Z out") and is active only from Activate on: until then
// JACK lists the ports but joins neither.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fakes/FakeMidiPorts.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackKeyboardActivatedLater.h"
#include "tests/support/SimulatedTx81z.h"

namespace tarn::test {

// The unit on its fake MIDI system, and what carries its messages.
class SimulatedTx81zRelay {
 public:
  SimulatedTx81z& Unit() { return mUnit; }

 protected:
  SimulatedTx81zRelay() {
    mFake.inputs = {"TX81Z"};
    mFake.outputs = {"TX81Z"};
    mAnswers = mFake.CreateInput("relay", 64);
    mAnswers->IgnoreTypes(false, true, true);
    mAnswers->OpenPort(0, "relay");
  }

  // Carries what arrived to the unit (next() gives one message, empty when
  // none is left), lets it answer what is due by nowMs and hands what it
  // said to send in pieces of at most pieceBytes; pieces of two messages
  // never share a send.
  template <typename Next, typename Send>
  void Relay(int64_t nowMs, std::size_t pieceBytes, Next next, Send send) {
    for (std::vector<uint8_t> bytes = next(); !bytes.empty(); bytes = next()) mFake.sent.push_back({"TX81Z", bytes});
    mUnit.Step(nowMs);
    std::vector<uint8_t> message;
    for (mAnswers->GetMessage(message); !message.empty(); mAnswers->GetMessage(message)) {
      for (std::size_t from = 0; from < message.size();) {
        const std::size_t size = std::min(pieceBytes, message.size() - from);
        send(std::vector<uint8_t>(message.begin() + static_cast<std::ptrdiff_t>(from),
                                  message.begin() + static_cast<std::ptrdiff_t>(from + size)));
        from += size;
      }
    }
  }

 private:
  platform::FakeMidiSystem mFake;
  SimulatedTx81z mUnit{mFake, "TX81Z", "TX81Z"};
  std::unique_ptr<platform::MidiInput> mAnswers;
};

class SimulatedTx81zOnJack : public SimulatedTx81zRelay {
 public:
  static constexpr std::size_t kPieceBytes = 1000;

  explicit SimulatedTx81zOnJack(const std::string& client)
      : mIn(client + " In", "", "TX81Z in"), mOut(client, "TX81Z out") {
    if (!mIn.ReceivingOk() || !mIn.Activate()) throw std::runtime_error("the JACK port \"TX81Z in\" could not be made");
    if (!mOut.Ok()) throw std::runtime_error("the JACK port \"TX81Z out\" could not be made");
  }

  // The port names as other JACK clients see them.
  static std::string HearingPort(const std::string& client) { return client + " In:TX81Z in"; }
  static std::string SpeakingPort(const std::string& client) { return client + ":TX81Z out"; }

  // What one step put on the wire: the pieces its port took, and why any
  // other was not taken.
  struct Said {
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<std::string> refusals;
  };

  // Carries what arrived to the unit, lets it answer what is due by nowMs
  // and puts what it said on the wire.
  Said Step(int64_t nowMs) {
    Said said;
    Relay(
        nowMs, kPieceBytes,
        [this] {
          const std::vector<unsigned char> bytes = mIn.Received();
          return std::vector<uint8_t>(bytes.begin(), bytes.end());
        },
        [this, &said](const std::vector<uint8_t>& piece) {
          std::string refusal;
          if (mOut.Send(piece, &refusal)) {
            said.pieces.push_back(piece);
          } else {
            said.refusals.push_back(refusal);
          }
        });
    return said;
  }

 private:
  // Clients of the test's own, not RtMidi's: those close as the program
  // closes its own (RtMidi's output also frees its queue while its client
  // may still be in a period, which could crash the unit as it quits).
  JackKeyboardActivatedLater mIn;
  JackKeyboard mOut;
};

class SimulatedTx81zActivatedLater : public SimulatedTx81zRelay {
 public:
  // What the interface's port takes in one message.
  static constexpr std::size_t kPieceBytes = 255;

  explicit SimulatedTx81zActivatedLater(const std::string& client) : mPorts(client, "TX81Z out", "TX81Z in") {}

  bool Ok() const { return mPorts.Ok() && mPorts.ReceivingOk(); }
  bool Activate() { return mPorts.Activate(); }

  static std::string HearingPort(const std::string& client) { return client + ":TX81Z in"; }
  static std::string SpeakingPort(const std::string& client) { return client + ":TX81Z out"; }

  // As SimulatedTx81zOnJack::Step; nothing travels before Activate. The
  // pieces it handed to its port.
  std::vector<std::vector<uint8_t>> Step(int64_t nowMs) {
    std::vector<std::vector<uint8_t>> said;
    Relay(
        nowMs, kPieceBytes, [this] { return mPorts.Received(); },
        [this, &said](const std::vector<uint8_t>& piece) {
          mPorts.Send(piece);
          said.push_back(piece);
        });
    return said;
  }

 private:
  JackKeyboardActivatedLater mPorts;
};

}  // namespace tarn::test
