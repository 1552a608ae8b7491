#pragma once
// A MIDI system for tests: ports that exist by name, messages that arrive in
// the chunks the test delivers, what was sent, and every failure a real MIDI
// system shows (creation fails, listing, opening, closing, polling or
// sending throws, a port vanishes while open). One test thread only.

#include <cstdint>
#include <memory>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/MidiPorts.h"

namespace tarn::platform {

class FakeMidiInput;

class FakeMidiSystem final : public MidiSystem {
 public:
  // How an operation fails: not at all, with a std::exception whose text is
  // errorText, or with something that is no std::exception.
  enum class Failure { kNone, kError, kUnknown };
  struct Failures {
    Failure createInput = Failure::kNone;
    Failure createOutput = Failure::kNone;
    Failure list = Failure::kNone;  // PortCount and PortName
    Failure open = Failure::kNone;
    Failure close = Failure::kNone;
    Failure poll = Failure::kNone;
    Failure send = Failure::kNone;
  };

  // The ports that exist now, in listing order.
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  Failures failures;
  std::string errorText = "fake MIDI error";
  // Ports another program holds: opening them throws.
  std::set<std::string> busy;

  // A chunk arrives at input port name: handed to the callback of each
  // object that has the port open with a callback set, else queued while
  // the port is open in some input object; dropped otherwise, as a real
  // driver drops it.
  void Deliver(const std::string& port, std::vector<uint8_t> chunk);
  // The port disappears from the lists; an object that has it open keeps it
  // open, but polling and sending through it throw from now on.
  void RemovePort(const std::string& name);

  // What the objects did.
  struct Sent {
    std::string port;
    std::vector<uint8_t> bytes;
  };
  std::vector<Sent> sent;
  int portQueries = 0;  // PortCount and PortName calls, all objects
  int sendCalls = 0;
  std::string lastOwnName;  // the ownName of the last OpenPort
  unsigned lastQueueLimit = 0;
  std::string lastClientName;
  bool lastIgnoreSysEx = true, lastIgnoreTiming = true, lastIgnoreActiveSensing = true;

  std::unique_ptr<MidiInput> CreateInput(const std::string& clientName, unsigned queueLimit) override;
  std::unique_ptr<MidiOutput> CreateOutput(const std::string& clientName) override;

  // Throws as failure says.
  void Fail(Failure failure) const;

 private:
  friend class FakeMidiInput;
  bool DeliverToCallbacks(const std::string& port, const std::vector<uint8_t>& chunk);
  std::map<std::string, std::deque<std::vector<uint8_t>>> mQueues;
  std::map<std::string, int> mOpenInputs;  // port name -> objects that have it open
  std::map<std::string, std::vector<FakeMidiInput*>> mListeners;  // open objects with a callback
};

}  // namespace tarn::platform
