#pragma once
// The hardware link's two MIDI ports, one input and one output, each opened
// by its name. Every error of the MIDI system is caught here and becomes a
// log line and a false or empty answer; nothing throws. A name that no port
// has exactly may still find the port by its base name (the name without a
// trailing number), since systems renumber a device that was plugged in
// again ("USB MIDI 2" becomes "USB MIDI 3").
//
// The program's own ports (the link's two ends, and those of the program
// around it) are never listed or opened: the link would hear what it sends.
//
// UI thread only. The MIDI system's own thread fills the input's queue (at
// most 100 messages; what does not fit is dropped and counted); PollIn
// empties it.
//
// Where ports are joined by a connection (JACK), an open side is joined to
// its port as soon as it can be: a port whose program is not active yet
// refuses, and a port that goes takes the connection with it (also when a
// port of that name comes straight back). PollIn and SendOut join an open
// side again once the MIDI system told that its port came into use, and
// once a second while a side waits (a system may tell nothing).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/OwnMidiPorts.h"
#include "platform/MidiPorts.h"

namespace tarn {

// How other programs see the link's two ends (a JACK graph, the ALSA
// sequencer's clients): a client of its own per direction with one port.
inline constexpr const char* kLinkInClient = "Tarnwick link in";
inline constexpr const char* kLinkOutClient = "Tarnwick link out";
inline constexpr const char* kLinkInPort = "in";
inline constexpr const char* kLinkOutPort = "out";

class MidiPortIo {
 public:
  static constexpr unsigned kInputQueueLimit = 100;

  // Makes the input (System Exclusive kept, timing and active sensing
  // dropped) and the output; a side whose creation fails is
  // logged and stays absent. No port is opened. own: the program's own
  // ports.
  explicit MidiPortIo(platform::MidiSystem& system, OwnMidiPorts own = OwnMidiPorts());
  ~MidiPortIo();
  MidiPortIo(const MidiPortIo&) = delete;
  MidiPortIo& operator=(const MidiPortIo&) = delete;

  // Opens the port of that name (exactly, else by base name when exactly one
  // port shares it); true when it is open afterwards. Already open under
  // that name: nothing is reopened. An empty name closes the side, and so
  // does one of the program's own ports (it is not opened).
  bool OpenIn(const std::string& name);
  bool OpenOut(const std::string& name);
  void CloseIn();
  void CloseOut();
  bool IsInOpen() const;
  bool IsOutOpen() const;
  // The names of the open ports; empty while closed.
  const std::string& InName() const { return mInName; }
  const std::string& OutName() const { return mOutName; }
  bool HasInput() const { return mIn != nullptr; }
  bool HasOutput() const { return mOut != nullptr; }

  // Every port of that direction but the program's own, in the system's
  // order; empty when the side is absent or the listing fails.
  std::vector<std::string> ListInputs() const;
  std::vector<std::string> ListOutputs() const;
  // Whether name is one of the program's own ports.
  bool IsOwnPort(const std::string& name) const { return mOwn.Contains(name); }

  // The next queued message into bytes (cleared first); true when one
  // arrived. A failure is logged once per opening.
  bool PollIn(std::vector<uint8_t>& bytes);
  // Sends length bytes as one message; true when they went to the open
  // port. A failure is logged once per opening.
  bool SendOut(const uint8_t* data, int length);
  // The messages the input's queue had no room for since it was made.
  uint64_t InputDrops() const;

  // How often an open side was joined to its port after it opened (its
  // program became active, or its port came back).
  uint64_t LaterJoins() const { return mLaterJoins; }

  // The index of the port called name (see OpenIn), or -1; never one of
  // the program's own.
  int FindPort(platform::MidiPortObject& object, const std::string& name) const;

 private:
  struct Side;
  bool Open(Side side, const std::string& name);
  void Close(Side side);
  // Whether an open side is joined, and when it is tried again.
  struct Joining {
    bool joined = false;
    uint64_t arrival = 0;  // its port's arrival mark at the last try
    std::chrono::steady_clock::time_point nextTry{};
  };
  void KeepJoined();
  void Join(platform::MidiPortObject* object, Joining& joining, const std::string& name, const char* tag);
  // A try as the side opens (arrival: the mark before it opened).
  void Tried(platform::MidiPortObject* object, Joining& joining, uint64_t arrival);

  platform::MidiSystem& mSystem;
  platform::MidiPortChanges mPortChanges;
  OwnMidiPorts mOwn;

  std::unique_ptr<platform::MidiInput> mIn;
  std::unique_ptr<platform::MidiOutput> mOut;
  std::string mInName;
  std::string mOutName;
  bool mOutErrorLogged = false;
  bool mInErrorLogged = false;
  Joining mInJoining;
  Joining mOutJoining;
  uint64_t mLaterJoins = 0;
};

// A port name without a trailing blank and decimal digits: "USB MIDI 2"
// gives "USB MIDI", "MIDI 1 2" gives "MIDI 1"; "Port A" and "Port 2a" stay.
std::string PortBaseName(const std::string& name);

// The names of the ports the hardware link holds in this process (the last
// opening or closing by any plug-in object wins); empty when none. The
// standalone program reads them to leave those ports alone.
std::string GetLinkInPortName();
std::string GetLinkOutPortName();

}  // namespace tarn
