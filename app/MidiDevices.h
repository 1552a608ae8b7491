#pragma once
// The standalone's MIDI devices: one output port (the plug-in's MIDI
// output) and any number of input ports open at once (merged inputs),
// each delivering from its own driver thread into the MIDI intake. The
// choices are strings of HostSettings: "off", "all inputs (merged)", one
// port name, or port names joined by TAB. A choice that falls back to "off"
// is saved at once. UI thread only, except the inputs' callbacks.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/HostSettings.h"
#include "app/MidiIntake.h"
#include "app/PortLink.h"
#include "platform/MidiPorts.h"

namespace tarn::app {

inline constexpr const char* kVirtualInput = "virtual input";
// How other programs see this one's MIDI ends (a JACK graph, the ALSA
// sequencer's clients): each open input is a client of its own with one
// port, named this ("Tarnwick MIDI in-01" ... when the name is taken), and
// so is the output.
inline constexpr const char* kMidiInClientName = "Tarnwick MIDI in";
inline constexpr const char* kMidiOutClientName = "Tarnwick MIDI out";
// The object that only lists the inputs (it opens no port).
inline constexpr const char* kMidiListClientName = "Tarnwick port list";

// "off" for no names, else the names joined by one TAB each.
std::string JoinPortNames(const std::vector<std::string>& names);
// Nothing for "" or "off", else the pieces between TABs without empty ones.
std::vector<std::string> SplitPortNames(const std::string& setting);

class MidiDevices {
 public:
  enum class Direction { kInput = 0, kOutput = 1 };

  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // settings is the host's current record; save writes it to its file. now
  // is the clock of the waits for ports and connections (tests move it).
  MidiDevices(platform::MidiSystem& system, MidiIntake& intake, HostSettings& settings,
              std::function<void()> save, Clock now = std::chrono::steady_clock::now);
  ~MidiDevices();
  MidiDevices(const MidiDevices&) = delete;
  MidiDevices& operator=(const MidiDevices&) = delete;

  // Makes the listing input and the output object (none with noIo).
  bool Init(bool noIo);
  bool HasObjects() const { return mListing != nullptr && mOutput != nullptr; }
  // Lists the ports again: inputs "off", "all inputs (merged)", then the
  // ports; outputs "off", then the ports; neither with the program's own.
  void Probe();
  const std::vector<std::string>& InputNames() const { return mInputNames; }
  const std::vector<std::string>& OutputNames() const { return mOutputNames; }

  // 0 for "off", the 1-based number of the first port of that name, -1 for
  // none (or no object).
  int PortNumber(Direction direction, const std::string& name);
  // Applies an input choice or an output name; false when nothing could
  // be opened. An output whose port is not there waits for it (true: the
  // choice is kept); one already open whose connection another program
  // removed is joined again. Without MIDI objects (no I/O) the choices are
  // left as they are.
  bool Select(Direction direction, const std::string& name);
  bool SelectAllInputs();
  // Makes the open inputs the wanted names (those already open stay open;
  // one whose connection another program removed is joined again) and
  // reports the names open now, in wanted order. Those of stillCut that are
  // open stay open as they are, joined to nothing (chosen, not chosen
  // again). A wanted port that is not there waits for it (ChosenInputNames).
  void SelectInputs(const std::vector<std::string>& wanted, std::vector<std::string>& opened,
                    const std::vector<std::string>& stillCut = {});
  // The inputs chosen by name: open, or waiting for their port to appear
  // (not those that refused to open); empty while all inputs are chosen.
  const std::vector<std::string>& ChosenInputNames() const { return mChosenInputs; }
  void CloseMergedInputs();
  // The inputs open on their ports (not one whose port went, though it
  // stays until the port is back, nor one whose connection another program
  // removed).
  std::vector<std::string> OpenInputNames() const;
  // The inputs whose connection another program removed while their ports
  // stayed: chosen, open, and joined to nothing until they are chosen again
  // or their port comes into use anew. Known once the port has stayed a
  // while (PortLink::kRemovalSettles): a program that ends takes its
  // connections a moment before its ports.
  std::vector<std::string> DisconnectedInputNames() const;
  std::string OpenOutputName() const { return mOutputName; }
  // The chosen output that waits for its port (not there at its choice, or
  // gone since); empty when none waits.
  const std::string& WaitingOutputName() const { return mWaitingOutput; }
  // Whether another program removed the open output's connection while its
  // port stayed (known as the inputs' are): chosen, open and joined to
  // nothing until chosen again.
  bool OutputDisconnected() const;

  // Idle, at a calm pace: chosen ports that went away (unplugged, their
  // JACK server restarted) are closed (a JACK input once it has been away
  // for a while), and those that appear (again) are opened by their name,
  // also under another sequencer address (the settings follow the new
  // name); "all inputs (merged)" takes in new inputs too. An input whose
  // connection went with its port is closed and opened anew, even when a
  // port of that name came straight back. An open input or output whose
  // port could not be joined yet (a JACK port whose program was not active)
  // is joined now. A port that does not open is tried again once it has
  // been away. A connection another program removed while both ports
  // stayed is left as it is. Nothing here runs on the audio thread.
  void Reconnect();
  // Idle, at every tick, also while the device checks pause: as soon as the
  // MIDI system told of ports or connections that came or went (and a few
  // times a second while a port waits), what an input whose connection went
  // held is released, chosen ports that came into use are opened (an input
  // whose port came straight back is closed and opened anew) or joined, and
  // the output is joined again to its port once that is back. Inputs whose
  // port stays away close at the device check, and so does the output.
  void HearPortChanges();

  // UI thread: one message to the output port, once the port changes heard
  // so far are followed. While the chosen output is joined to no port (its
  // port away, its connection removed) the message goes nowhere, and the
  // log says so once (until the output is joined again).
  void Send(const uint8_t* bytes, std::size_t size);

  // The shutdown steps after audio stopped: inputs closed, output closed.
  // The intake must already refuse messages.
  void Close();

 private:
  struct MergedInput {
    std::string name;
    // What it holds down in the instrument; its callback keeps it up to date.
    std::shared_ptr<HeldNotes> held;
    std::unique_ptr<platform::MidiInput> input;
    // Its connection to its port. Once its port went (lost) and what it
    // held was released, it is never joined again: whatever its old
    // connection still delivers is released too, until it closes (once the
    // port of that name is back in use, or at the device check) and opens
    // anew. While the port stays away the input stays, joined to nothing: a
    // JACK client that closes while its server stops holds the server (and
    // the program) for twenty seconds or more, and ports go right before a
    // server stops. One whose connection another program removed stays
    // open, joined to nothing, and releases what still comes through.
    PortLink link;
    // When its connection went (away or removed).
    std::chrono::steady_clock::time_point lostAt{};
  };
  enum class Opening { kOpened, kNotFound, kFailed };
  std::string& Setting(Direction direction);
  bool IsOpenInput(const std::string& name) const;
  Opening OpenMergedInput(const std::string& name);
  // Closes the input and releases what it held down. False when closing
  // failed (it is let go all the same).
  bool CloseMerged(MergedInput& merged);
  // An input chosen by name that opened under another: the settings follow.
  void FollowRenamedInput(const std::string& was, const std::string& now);
  // Inputs that a choice named but that are never opened (the program's own
  // ports): the settings drop them.
  void LeaveOutOfTheSettings(const std::vector<std::string>& inputs);
  // deviceCheck: inputs whose port went away close, and chosen ports open
  // whether or not the system told that they came into use.
  void ReconnectInputs(bool deviceCheck);
  // Whether a chosen port that is not open opens at a look between device
  // checks: only once the system told that it came into use since its input
  // closed (a JACK port listed before its program is active).
  bool CameIntoUse(const std::string& name);
  // An open input chosen again: joined again when another program had
  // removed its connection.
  void ChosenAgain(const std::string& name);
  // Whether a port waits for a look a few times a second: a connection not
  // seen yet, a port gone, one just removed (what it still delivers).
  bool Waiting() const;
  // The output's port followed as the inputs' are (deviceCheck: one whose
  // port went closes, and opens again once the port is back).
  void FollowOutput(bool deviceCheck);
  // Joins the open output to its port (arrival: the port's mark before);
  // true when the system took it.
  bool JoinOutput(uint64_t arrival);
  // Why a message to the output went nowhere; logged once until it changes
  // or a message goes out again.
  void TellOutputTrouble(const std::string& trouble);

  platform::MidiSystem& mSystem;
  platform::MidiPortChanges mPortChanges;
  MidiIntake& mIntake;
  HostSettings& mSettings;
  std::function<void()> mSave;
  Clock mNow;
  std::unique_ptr<platform::MidiInput> mListing;
  std::unique_ptr<platform::MidiOutput> mOutput;
  std::string mOutputName;
  PortLink mOutputLink;  // the open output's connection to its port
  std::string mOutputTrouble;  // logged last, until a message goes out
  std::vector<MergedInput> mMerged;
  // The inputs to keep open, also while absent; with mAllInputs every input
  // that appears as well.
  std::vector<std::string> mChosenInputs;
  bool mAllInputs = false;
  std::set<std::string> mRefusedInputs;  // present, but they did not open
  // Inputs that closed: their port's arrival mark then.
  std::map<std::string, uint64_t> mClosedArrivals;
  std::string mWaitingOutput;            // the chosen output whose port is not there
  uint64_t mWaitingArrival = 0;          // its port's arrival mark then
  bool mWaitingOutputWasOpen = false;    // it went away (else it never opened)
  std::string mRefusedOutput;
  std::vector<std::string> mInputNames;
  std::vector<std::string> mOutputNames;
};

}  // namespace tarn::app
