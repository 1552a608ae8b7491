/*
 * Owns one MIDI input object and one output object for the link, made through
 * platform::MidiSystem, and opens each by port name. A name that does not match exactly falls back
 * to a port with the same base name, and the program's own ports are refused. The names of the
 * opened ports are kept process-wide under a mutex for GetLinkInPortName and GetLinkOutPortName.
 * PollIn and SendOut first call KeepJoined, which lets Join retry a side that is open but not yet
 * connected. Every exception from the port objects is caught and logged, and errors from polling
 * and sending are logged once per open.
 */
#include "midi/MidiPortIo.h"

#include <mutex>
#include <utility>

#include "core/base/Log.h"

namespace tarn {

namespace {

// The process-wide names; plug-in objects may be destroyed on a host thread
// while another object's editor opens a port, so they are read and written
// under one lock.
struct LinkPortNames {
  std::mutex mutex;
  std::string in;
  std::string out;
};

LinkPortNames& LinkNames() {
  static LinkPortNames names;
  return names;
}

// The pointer to member picks in or out, so one setter serves both directions.
void SetLinkName(std::string LinkPortNames::*which, const std::string& name) {
  LinkPortNames& names = LinkNames();
  const std::lock_guard<std::mutex> lock(names.mutex);
  names.*which = name;
}

std::string LinkName(std::string LinkPortNames::*which) {
  LinkPortNames& names = LinkNames();
  const std::lock_guard<std::mutex> lock(names.mutex);
  // Returns a copy taken under the lock, so the caller never reads while another thread writes.
  return names.*which;
}

// How long a side that is not joined waits for another try where the MIDI
// system tells nothing.
constexpr std::chrono::seconds kJoinRetry{1};

// An empty text passes, which is why PortBaseName rejects an empty suffix before calling this.
bool AllDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// One direction's members and texts, so that opening and closing are written once.
struct MidiPortIo::Side {
  platform::MidiPortObject* object;
  std::string& name;
  bool& errorLogged;
  Joining& joining;
  std::string LinkPortNames::*linkName;
  const char* tag;      // "in" or "out"
  const char* rtName;   // "RtMidiIn" or "RtMidiOut"
  const char* ownPort;  // the name of the link's own end
};

MidiPortIo::MidiPortIo(platform::MidiSystem& system, OwnMidiPorts own)
    : mSystem(system), mPortChanges(system), mOwn(std::move(own)) {
  // A failed creation leaves mIn null. Each method checks for that, and Open logs the skip.
  try {
    mIn = system.CreateInput(kLinkInClient, kInputQueueLimit);
    mIn->IgnoreTypes(false, true, true);
  } catch (const std::exception& error) {
    mIn.reset();
    Log("MidiPortIo: RtMidiIn creation FAILED: %s", error.what());
  } catch (...) {
    mIn.reset();
    Log("MidiPortIo: RtMidiIn creation FAILED (unknown exception)");
  }
  try {
    mOut = system.CreateOutput(kLinkOutClient);
  } catch (const std::exception& error) {
    Log("MidiPortIo: RtMidiOut creation FAILED: %s", error.what());
  } catch (...) {
    Log("MidiPortIo: RtMidiOut creation FAILED (unknown exception)");
  }
}

// The ports are closed while the objects still exist, because Close needs the object to call
// ClosePort.
MidiPortIo::~MidiPortIo() {
  CloseIn();
  CloseOut();
  mOut.reset();
  mIn.reset();
}

bool MidiPortIo::OpenIn(const std::string& name) {
  // Side holds references to this direction's members, so Open and Close update them in place.
  return Open(
      Side{mIn.get(), mInName, mInErrorLogged, mInJoining, &LinkPortNames::in, "in", "RtMidiIn", kLinkInPort}, name);
}

bool MidiPortIo::OpenOut(const std::string& name) {
  return Open(Side{mOut.get(), mOutName, mOutErrorLogged, mOutJoining, &LinkPortNames::out, "out", "RtMidiOut",
                   kLinkOutPort},
              name);
}

void MidiPortIo::CloseIn() {
  Close(Side{mIn.get(), mInName, mInErrorLogged, mInJoining, &LinkPortNames::in, "in", "RtMidiIn", kLinkInPort});
}

void MidiPortIo::CloseOut() {
  Close(Side{mOut.get(), mOutName, mOutErrorLogged, mOutJoining, &LinkPortNames::out, "out", "RtMidiOut",
             kLinkOutPort});
}

bool MidiPortIo::Open(Side side, const std::string& name) {
  if (side.object == nullptr) {
    Log("MidiPortIo[%s]: open '%s' skipped (%s unavailable)", side.tag, name.c_str(), side.rtName);
    return false;
  }
  // An empty name means "no port": the side is closed and the call reports false.
  if (name.empty()) {
    Close(side);
    return false;
  }
  bool open = false;
  try {
    open = side.object->IsPortOpen();
  } catch (...) {
  }
  // Already open on the same name: nothing is reopened, and the join state is kept.
  if (open && side.name == name) return true;

  Close(side);
  // This check comes after Close, so a refused name leaves the side closed.
  if (IsOwnPort(name)) {
    Log("MidiPortIo[%s]: '%s' is one of this program's own ports: not opened", side.tag, name.c_str());
    return false;
  }
  // Tries an exact name first, then a single port with the same base name.
  const int index = FindPort(*side.object, name);
  if (index < 0) {
    Log("MidiPortIo[%s]: open '%s' FAILED (port not found)", side.tag, name.c_str());
    return false;
  }
  try {
    std::string actual;
    try {
      actual = side.object->PortName(static_cast<unsigned>(index));
    } catch (...) {
      actual.clear();
    }
    // Before it opens: word of the port coming into use from then on may
    // come before the side is joined.
    const uint64_t arrival = mSystem.PortArrival(actual.empty() ? name : actual);
    side.object->OpenPort(static_cast<unsigned>(index), side.ownPort);
    // The stored name is the one the system reports when it can be read. If "Synth 2" was matched
    // by base name to "Synth 3", "Synth 3" is stored.
    side.name = actual.empty() ? name : actual;
    SetLinkName(side.linkName, side.name);
    // A successful open lets the next poll or send failure be logged again.
    side.errorLogged = false;
    // Records whether the side is connected already, the arrival it saw, and a retry one second
    // on.
    Tried(side.object, side.joining, arrival);
    Log("MidiPortIo[%s]: opened '%s' (port %d)%s", side.tag, side.name.c_str(), index,
        side.joining.joined ? "" : ", joined once its program is active");
    return true;
  } catch (const std::exception& error) {
    Log("MidiPortIo[%s]: open '%s' FAILED: %s (port busy? held by DAW/other app?)", side.tag, name.c_str(),
        error.what());
  } catch (...) {
    Log("MidiPortIo[%s]: open '%s' FAILED (unknown exception)", side.tag, name.c_str());
  }
  // On failure the name is cleared both here and process-wide; Close has already reset the joining
  // state.
  side.name.clear();
  SetLinkName(side.linkName, std::string());
  return false;
}

void MidiPortIo::Close(Side side) {
  // The name is copied before it is cleared so the log line can still show it.
  const std::string remembered = side.name;
  side.name.clear();
  // Resets the joining state so that a later open starts from nothing.
  side.joining = Joining();
  SetLinkName(side.linkName, std::string());
  if (side.object == nullptr) return;
  try {
    // ClosePort is called only when a port is open, and "closed" is logged only when a name was
    // remembered.
    if (side.object->IsPortOpen()) {
      side.object->ClosePort();
      if (!remembered.empty()) Log("MidiPortIo[%s]: closed '%s'", side.tag, remembered.c_str());
    }
  } catch (const std::exception& error) {
    Log("MidiPortIo[%s]: close '%s' FAILED: %s (handle may leak!)", side.tag, remembered.c_str(), error.what());
  } catch (...) {
    Log("MidiPortIo[%s]: close '%s' FAILED (unknown exception, handle may leak!)", side.tag, remembered.c_str());
  }
}

bool MidiPortIo::IsInOpen() const {
  if (mIn == nullptr) return false;
  try {
    return mIn->IsPortOpen();
  } catch (...) {
    return false;
  }
}

bool MidiPortIo::IsOutOpen() const {
  if (mOut == nullptr) return false;
  try {
    return mOut->IsPortOpen();
  } catch (...) {
    return false;
  }
}

namespace {

// Any exception throws away the names gathered so far, so the result is empty rather than partial.
std::vector<std::string> ListPorts(platform::MidiPortObject* object) {
  std::vector<std::string> names;
  if (object == nullptr) return names;
  try {
    const unsigned count = object->PortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(object->PortName(i));
  } catch (...) {
    names.clear();
  }
  return names;
}

}  // namespace

std::vector<std::string> MidiPortIo::ListInputs() const { return mOwn.WithoutOwn(ListPorts(mIn.get())); }

std::vector<std::string> MidiPortIo::ListOutputs() const { return mOwn.WithoutOwn(ListPorts(mOut.get())); }

void MidiPortIo::KeepJoined() {
  // A side counts as waiting when it is open but not joined. This is passed to mPortChanges.Due,
  // which decides whether a join pass runs now.
  const bool waiting = (!mInJoining.joined && IsInOpen()) || (!mOutJoining.joined && IsOutOpen());
  if (!mPortChanges.Due(waiting)) return;
  Join(mIn.get(), mInJoining, mInName, "in");
  Join(mOut.get(), mOutJoining, mOutName, "out");
}

void MidiPortIo::Tried(platform::MidiPortObject* object, Joining& joining, uint64_t arrival) {
  const bool joined = object != nullptr && platform::JoinedNoThrow(*object);
  joining = {joined, arrival, std::chrono::steady_clock::now() + kJoinRetry};
}

// A side not connected is tried again once its port came into use since the
// last try, not whenever a port comes: JACK refuses a port whose program is
// not active yet, and a connection made while that program becomes active
// can stall the server for seconds.
void MidiPortIo::Join(platform::MidiPortObject* object, Joining& joining, const std::string& name, const char* tag) {
  const bool was = joining.joined;
  // Joined is worked out again on each pass from the connection state, so a connection that drops
  // shows as not joined.
  joining.joined = !name.empty() && object != nullptr && platform::ConnectedNoThrow(*object);
  if (!joining.joined && !name.empty()) {
    const uint64_t arrival = mSystem.PortArrival(name);
    // Retries when the port's arrival changed since the last try or when the retry time has
    // passed. After a try at time t, the next one comes no sooner than t + 1 s unless the arrival
    // changes.
    if (arrival != joining.arrival || std::chrono::steady_clock::now() >= joining.nextTry) {
      Tried(object, joining, arrival);
    }
  }
  // Only the step from not joined to joined is counted and logged.
  if (!was && joining.joined) {
    ++mLaterJoins;
    Log("MidiPortIo[%s]: joined '%s'", tag, name.c_str());
  }
}

bool MidiPortIo::PollIn(std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (mIn == nullptr) return false;
  KeepJoined();
  try {
    // IsPortOpen is inside the try because it may throw.
    if (!mIn->IsPortOpen()) return false;
    mIn->GetMessage(bytes);
    // An empty result means no message was waiting.
    return !bytes.empty();
  } catch (const std::exception& error) {
    if (!mInErrorLogged) {
      Log("MidiPortIo[in]: poll FAILED on '%s': %s (further errors suppressed)", mInName.c_str(), error.what());
    }
  } catch (...) {
    if (!mInErrorLogged) Log("MidiPortIo[in]: poll FAILED on '%s' (unknown exception, suppressed)", mInName.c_str());
  }
  // After any failure, later failures stay unlogged until an open succeeds.
  mInErrorLogged = true;
  bytes.clear();
  return false;
}

bool MidiPortIo::SendOut(const uint8_t* data, int length) {
  // Null data or a length of zero or less returns false without touching the port.
  if (mOut == nullptr || data == nullptr || length <= 0) return false;
  KeepJoined();
  try {
    if (!mOut->IsPortOpen()) return false;
    mOut->SendMessage(data, static_cast<std::size_t>(length));
    return true;
  } catch (const std::exception& error) {
    if (!mOutErrorLogged) {
      Log("MidiPortIo[out]: send FAILED on '%s': %s (further errors suppressed)", mOutName.c_str(), error.what());
    }
  } catch (...) {
    if (!mOutErrorLogged) {
      Log("MidiPortIo[out]: send FAILED on '%s' (unknown exception, suppressed)", mOutName.c_str());
    }
  }
  mOutErrorLogged = true;
  return false;
}

// 0 when there is no input object.
uint64_t MidiPortIo::InputDrops() const { return mIn != nullptr ? mIn->QueueDrops() : 0; }

int MidiPortIo::FindPort(platform::MidiPortObject& object, const std::string& name) const {
  try {
    const unsigned count = object.PortCount();
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      names.push_back(object.PortName(i));
      // An exact match returns at once. The names collected here are reused for the base-name
      // pass.
      if (names.back() == name) return static_cast<int>(i);
    }
    const std::string base = PortBaseName(name);
    int matches = 0;
    int match = -1;
    for (unsigned i = 0; i < count; ++i) {
      if (PortBaseName(names[i]) == base && !IsOwnPort(names[i])) {
        ++matches;
        match = static_cast<int>(i);
      }
    }
    // No candidate, or more than one, gives -1. Asking for "Synth 2" while "Synth 1" and "Synth 3"
    // both exist is ambiguous.
    if (matches != 1) return -1;
    Log("MidiPortIo: '%s' not found, matched by base name -> port %d", name.c_str(), match);
    return match;
  } catch (...) {
    return -1;
  }
}

// Strips a trailing " <digits>": "USB MIDI 2" gives "USB MIDI". "USB MIDI", "Port 2a" and a name
// ending in a space are returned unchanged.
std::string PortBaseName(const std::string& name) {
  const std::size_t blank = name.rfind(' ');
  if (blank == std::string::npos || blank + 1 >= name.size()) return name;
  if (!AllDigits(name.substr(blank + 1))) return name;
  return name.substr(0, blank);
}

// Empty while the input is closed or after its open failed.
std::string GetLinkInPortName() { return LinkName(&LinkPortNames::in); }

std::string GetLinkOutPortName() { return LinkName(&LinkPortNames::out); }

}  // namespace tarn
