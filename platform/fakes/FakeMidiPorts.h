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
  // open, but polling and sending through it throw from now on, and its
  // connection is gone (IsConnected is false, as with JACK): what the port
  // sends from now on reaches it only through DeliverLate.
  void RemovePort(const std::string& name);
  // An input or output port of that name comes (back) into use: listed,
  // and the system tells of its arrival (PortArrival), as JACK tells of a
  // port whose program became active.
  void ReturnInput(const std::string& name);
  void ReturnOutput(const std::string& name);
  // Another program (a patchbay) removes the connections of the objects
  // that have the port open, or makes them again; the port stays listed
  // and tells of no arrival. An object joins again by EnsureConnected.
  void Disconnect(const std::string& port);
  void ConnectAgain(const std::string& port);
  // A chunk the port sent before it went, arriving late at the objects that
  // had it open then (callbacks only).
  void DeliverLate(const std::string& port, const std::vector<uint8_t>& chunk);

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
  uint64_t PortChanges() override { return mChanges; }
  uint64_t PortArrival(const std::string& port) override;

  // Throws as failure says.
  void Fail(Failure failure) const;

 private:
  friend class FakeMidiInput;
  template <typename Ports>
  friend class FakePorts;
  // To the objects that have the port open with a callback set, joined to
  // the port as it is now or (late) to one that went.
  bool DeliverToCallbacks(const std::string& port, const std::vector<uint8_t>& chunk, bool late = false);
  // Which port of that name is there now (each removal starts another).
  int Generation(const std::string& port) const;
  void Return(std::vector<std::string>& ports, const std::string& name);
  std::map<std::string, int> mGenerations;
  std::set<std::string> mDisconnected;  // ports whose connections were removed
  std::map<std::string, uint64_t> mArrivals;
  uint64_t mChanges = 0;
  std::map<std::string, std::deque<std::vector<uint8_t>>> mQueues;
  std::map<std::string, int> mOpenInputs;  // port name -> objects that have it open
  std::map<std::string, std::vector<FakeMidiInput*>> mListeners;  // open objects with a callback
};

}  // namespace tarn::platform
