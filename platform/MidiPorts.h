#pragma once
// MIDI ports of the machine as one input or output object presents them:
// the ports of one direction listed by index, at most one of them open in
// that object. Shaped after RtMidi, whose errors are exceptions: every
// operation may throw a std::exception (a missing port, a port another
// program holds, a driver that went away), and the caller decides what to
// make of it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarn::platform {

// What every MIDI port object can do, input or output.
class MidiPortObject {
 public:
  virtual ~MidiPortObject() = default;
  // The number of ports of this direction that exist now.
  virtual unsigned PortCount() = 0;
  // The name of port index (0 .. PortCount() - 1), as the system shows it.
  virtual std::string PortName(unsigned index) = 0;
  // Opens port index; ownName is what this program calls its end of the
  // connection where the system shows one. Closes nothing by itself.
  virtual void OpenPort(unsigned index, const std::string& ownName) = 0;
  virtual void ClosePort() = 0;
  virtual bool IsPortOpen() const = 0;

  // Where ports are joined by a connection of the system's (JACK), an open
  // port may lack it: JACK refuses to connect a port whose program has
  // registered it but is not active yet, and the connection goes with the
  // other port (also when a port of that name comes straight back).
  // Whether the open port is connected now; for other systems, whether it
  // is open.
  virtual bool IsConnected() { return IsPortOpen(); }
  // Connects it when it is not; true when the open port is connected. (A
  // JACK port whose program is becoming active is best not connected: see
  // MidiSystem::PortArrival.)
  virtual bool EnsureConnected() { return IsPortOpen(); }
};

// IsConnected and EnsureConnected with an error of the system's as "no".
inline bool ConnectedNoThrow(MidiPortObject& port) {
  try {
    return port.IsConnected();
  } catch (...) {
    return false;
  }
}
inline bool JoinedNoThrow(MidiPortObject& port) {
  try {
    return port.EnsureConnected();
  } catch (...) {
    return false;
  }
}

class MidiInput : public MidiPortObject {
 public:
  // Which incoming messages are dropped before they are queued: System
  // Exclusive, timing (clock and time code) and active sensing.
  virtual void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) = 0;
  // Takes the next queued message into bytes; bytes is empty when none.
  virtual void GetMessage(std::vector<uint8_t>& bytes) = 0;
  // How many messages found the queue full since the object was made (they
  // were dropped).
  virtual uint64_t QueueDrops() const = 0;

  // One whole message, handed over on the driver's own thread as it
  // arrives; the bytes are valid during the call only.
  using MessageCallback = std::function<void(const uint8_t* bytes, std::size_t size)>;
  // Messages go to callback instead of the queue (GetMessage then finds
  // nothing). Set it before the port opens; cancel it before the port
  // closes. After CancelCallback returns, the callback is not entered again
  // for this object, though a call that had begun may still be running.
  virtual void SetCallback(MessageCallback callback) = 0;
  virtual void CancelCallback() = 0;
};

class MidiOutput : public MidiPortObject {
 public:
  // Sends size bytes as one message.
  virtual void SendMessage(const uint8_t* bytes, std::size_t size) = 0;
};

// Makes MIDI port objects; creation throws when the MIDI system cannot be
// used at all.
class MidiSystem {
 public:
  virtual ~MidiSystem() = default;
  // An input that keeps at most queueLimit unread messages (the rest is
  // dropped and counted); clientName is how other programs see this one.
  virtual std::unique_ptr<MidiInput> CreateInput(const std::string& clientName, unsigned queueLimit) = 0;
  virtual std::unique_ptr<MidiOutput> CreateOutput(const std::string& clientName) = 0;
  // A count that moves whenever the system tells of ports or connections
  // that came or went; it stays where the system tells nothing, and then
  // only a look at the ports finds out.
  virtual uint64_t PortChanges() { return 0; }
  // A mark that changes whenever the system tells that the port of that name
  // came into use (JACK: its program became active, which may be a while
  // after its port was listed); 0 before the first word and where the
  // system tells nothing. Only from then on may a port be joined at once:
  // JACK's server can stall for seconds when a port is connected while its
  // program is still becoming active.
  virtual uint64_t PortArrival(const std::string& /*port*/) { return 0; }
};

// When the owner of open ports looks at their connections again: as soon as
// the system told of a change, and a few times a second while a connection
// waits (for a port that comes into use unannounced).
class MidiPortChanges {
 public:
  static constexpr std::chrono::milliseconds kWaitingPace{200};

  explicit MidiPortChanges(MidiSystem& system) : mSystem(system), mSeen(system.PortChanges()) {}
  // True when it is time to look (and from then on it counts as looked).
  bool Due(bool waiting) {
    const uint64_t heard = mSystem.PortChanges();
    const auto now = std::chrono::steady_clock::now();
    if (heard == mSeen && !(waiting && now >= mNextLook)) return false;
    mSeen = heard;
    mNextLook = now + kWaitingPace;
    return true;
  }

 private:
  MidiSystem& mSystem;
  uint64_t mSeen;
  std::chrono::steady_clock::time_point mNextLook{};
};

// The machine's MIDI system: on Linux, RtMidi's ALSA sequencer ports (when
// the sequencer exists) followed by its JACK ports.
MidiSystem& SystemMidi();
// A MIDI system that makes no objects (every creation throws): for a run
// that must not touch the machine's MIDI ports.
MidiSystem& NoMidi();

}  // namespace tarn::platform
