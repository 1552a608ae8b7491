#include "app/MidiDevices.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/OwnMidiPorts.h"
#include "core/base/Log.h"

namespace tarn::app {

namespace {

constexpr const char* kOwnIn = "in";
constexpr const char* kOwnOut = "out";
constexpr unsigned kQueueLimit = 100;
// How long an input whose port went stays, joined to nothing, for the port
// to come back.
constexpr auto kAwayBeforeClosing = std::chrono::seconds(30);
// How long a connection just removed may still deliver what was on its way.
constexpr auto kStillDelivering = std::chrono::seconds(1);

const char* DirectionName(MidiDevices::Direction direction) {
  return direction == MidiDevices::Direction::kInput ? "in" : "out";
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// RtMidi's ALSA port names end in the sequencer's address ("USB Keys:USB
// Keys MIDI 1 24:0"), which changes when the device is plugged in again;
// without it the name is the device's own.
std::string WithoutAddress(const std::string& name) {
  const std::size_t blank = name.rfind(' ');
  const std::size_t colon = name.rfind(':');
  if (blank == std::string::npos || colon == std::string::npos || colon < blank) return name;
  if (!AllDigits(name.substr(blank + 1, colon - blank - 1)) || !AllDigits(name.substr(colon + 1))) return name;
  return name.substr(0, blank);
}

// The port of that name: the exact name first, else the one port whose
// name differs only in its address; -1 when there is none (or several).
int FindPort(const std::vector<std::string>& ports, const std::string& name) {
  const auto exact = std::find(ports.begin(), ports.end(), name);
  if (exact != ports.end()) return static_cast<int>(exact - ports.begin());
  const std::string device = WithoutAddress(name);
  int found = -1;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (WithoutAddress(ports[i]) != device) continue;
    if (found >= 0) return -1;
    found = static_cast<int>(i);
  }
  return found;
}

// The names of an object's ports; false when listing failed.
bool ListPorts(platform::MidiPortObject& object, std::vector<std::string>& names) {
  names.clear();
  try {
    const unsigned count = object.PortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(object.PortName(i));
    return true;
  } catch (...) {
    names.clear();
    return false;
  }
}

}  // namespace

std::string JoinPortNames(const std::vector<std::string>& names) {
  if (names.empty()) return kMidiOff;
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += '\t';
    joined += name;
  }
  return joined;
}

std::vector<std::string> SplitPortNames(const std::string& setting) {
  std::vector<std::string> names;
  if (setting.empty() || setting == kMidiOff) return names;
  std::size_t start = 0;
  while (start <= setting.size()) {
    const std::size_t tab = setting.find('\t', start);
    const std::size_t end = tab == std::string::npos ? setting.size() : tab;
    if (end > start) names.push_back(setting.substr(start, end - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return names;
}

MidiDevices::MidiDevices(platform::MidiSystem& system, MidiIntake& intake, HostSettings& settings,
                         std::function<void()> save, Clock now)
    : mSystem(system),
      mPortChanges(system),
      mIntake(intake),
      mSettings(settings),
      mSave(std::move(save)),
      mNow(std::move(now)) {}

MidiDevices::~MidiDevices() {
  mIntake.BeginShutdown();
  try {
    Close();
  } catch (...) {
  }
}

std::string& MidiDevices::Setting(Direction direction) {
  return direction == Direction::kInput ? mSettings.midiInDevices : mSettings.midiOutDevice;
}

bool MidiDevices::Init(bool noIo) {
  if (noIo) return true;
  try {
    mListing = mSystem.CreateInput(kMidiListClientName, kQueueLimit);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    Log("InitMidi: RtMidiIn creation FAILED: %s", error.what());
    return false;
  }
  try {
    mOutput = mSystem.CreateOutput(kMidiOutClientName);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    Log("InitMidi: RtMidiOut creation FAILED: %s", error.what());
    return false;
  }
  Log("InitMidi: OK");
  return true;
}

void MidiDevices::Probe() {
  if (!HasObjects()) {
    Log("ProbeMidiIO: skipped (midi in=%d out=%d)", mListing != nullptr ? 1 : 0, mOutput != nullptr ? 1 : 0);
    return;
  }
  const auto list = [](platform::MidiPortObject& object, const char* direction, std::vector<std::string>& names) {
    unsigned count = 0;
    try {
      count = object.PortCount();
    } catch (const std::exception& error) {
      Log("ProbeMidiIO: %s port count failed: %s", direction, error.what());
    }
    for (unsigned i = 0; i < count; ++i) {
      try {
        std::string name = object.PortName(i);
        const bool own = IsOwnMidiPort(name);
        Log("ProbeMidiIO: %s[%u] = '%s'%s", direction, i, name.c_str(), own ? " (this program's own: not listed)" : "");
        if (!own) names.push_back(std::move(name));
      } catch (const std::exception& error) {
        Log("ProbeMidiIO: %s[%u] getPortName failed: %s", direction, i, error.what());
      } catch (...) {
        Log("ProbeMidiIO: %s[%u] getPortName failed (unknown exception)", direction, i);
      }
    }
  };
  mInputNames = {kMidiOff, kAllMidiInputs};
  list(*mListing, "in", mInputNames);
  mOutputNames = {kMidiOff};
  list(*mOutput, "out", mOutputNames);
}

int MidiDevices::PortNumber(Direction direction, const std::string& name) {
  if (name == kMidiOff) return 0;
  platform::MidiPortObject* object =
      direction == Direction::kInput ? static_cast<platform::MidiPortObject*>(mListing.get()) : mOutput.get();
  if (object == nullptr) return -1;
  std::vector<std::string> names;
  try {
    const unsigned count = object->PortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(object->PortName(i));
  } catch (const std::exception& error) {
    Log("GetMIDIPortNumber[%s]: exception '%s' while resolving '%s'", DirectionName(direction), error.what(),
        name.c_str());
    return -1;
  } catch (...) {
    Log("GetMIDIPortNumber[%s]: unknown exception while resolving '%s'", DirectionName(direction), name.c_str());
    return -1;
  }
  const int index = FindPort(names, name);
  return index < 0 ? -1 : index + 1;
}

bool MidiDevices::Select(Direction direction, const std::string& name) {
  if (direction == Direction::kOutput) {
    // Without I/O nothing is chosen: the setting is left for the next start.
    if (mOutput == nullptr) return false;
    if (!mOutputName.empty() && name == mOutputName && OutputDisconnected()) {
      const bool took = JoinOutput(mSystem.PortArrival(name));
      Log("MIDI output '%s' is chosen again: %s", name.c_str(),
          took ? "joined to its port again" : "joined once its port's program is active");
      return true;
    }
    mWaitingOutput.clear();
    mWaitingOutputWasOpen = false;
    mRefusedOutput.clear();
  }
  if (direction == Direction::kInput) {
    if (name == kAllMidiInputs) return SelectAllInputs();
    std::vector<std::string> opened;
    if (name.find('\t') != std::string::npos) {
      SelectInputs(SplitPortNames(name), opened);
      return !opened.empty();
    }
    if (!name.empty() && name != kMidiOff) {
      SelectInputs({name}, opened);
      return !opened.empty();
    }
    CloseMergedInputs();
  }
  const bool own = IsOwnMidiPort(name);
  int port = own ? -1 : PortNumber(direction, name);
  Log("SelectMIDIDevice[%s]: name='%s' -> port=%d", DirectionName(direction), name.c_str(), port);
  // Kept: opened (and joined) when it appears.
  const bool waits =
      port == -1 && !own && direction == Direction::kOutput && !name.empty() && name != kMidiOff && name != kNoMidiOutput;
  if (own) Log("MIDI output '%s' is this program's own port: left out of the choice", name.c_str());
  if (port == -1 && !waits) {
    Setting(direction) = kMidiOff;
    mSave();
  }
  if (port == -1) port = 0;
  platform::MidiPortObject* object =
      direction == Direction::kInput ? static_cast<platform::MidiPortObject*>(mListing.get()) : mOutput.get();
  if (object == nullptr) return false;
  const char* which = DirectionName(direction);
  try {
    object->ClosePort();
    if (direction == Direction::kOutput) {
      mOutputName.clear();
      mOutputTrouble.clear();
    }
    if (port > 0) {
      // The port may have come back under another address: the settings
      // follow it.
      const std::string actual = object->PortName(static_cast<unsigned>(port - 1));
      // Before it opens: word of the port coming into use from then on may
      // come before the output is joined.
      const uint64_t arrival = mSystem.PortArrival(actual);
      object->OpenPort(static_cast<unsigned>(port - 1), direction == Direction::kInput ? kOwnIn : kOwnOut);
      if (actual != name && Setting(direction) == name) {
        Setting(direction) = actual;
        mSave();
      }
      if (direction == Direction::kOutput) {
        mOutputName = actual;
        mOutputLink.Tried(platform::JoinedNoThrow(*mOutput), arrival);
      }
      Log("SelectMIDIDevice[%s]: opened '%s' (port %d)", which, actual.c_str(), port - 1);
    }
    if (waits) {
      mWaitingOutput = name;
      mWaitingArrival = mSystem.PortArrival(name);
      Log("MIDI output '%s' is not there; it is opened and joined when it appears", name.c_str());
    }
    return !own;
  } catch (const std::exception& error) {
    Log("SelectMIDIDevice[%s]: FAILED to open '%s': %s \xE2\x80\x94 falling back to off", which, name.c_str(),
        error.what());
  } catch (...) {
    Log("SelectMIDIDevice[%s]: FAILED to open '%s' (unknown exception) \xE2\x80\x94 falling back to off", which,
        name.c_str());
  }
  Setting(direction) = kMidiOff;
  mSave();
  return false;
}

bool MidiDevices::SelectAllInputs() {
  if (mListing == nullptr) return false;
  std::vector<std::string> names;
  try {
    const unsigned count = mListing->PortCount();
    for (unsigned i = 0; i < count; ++i) {
      std::string name = mListing->PortName(i);
      if (!IsOwnMidiPort(name)) names.push_back(std::move(name));
    }
  } catch (const std::exception& error) {
    Log("SelectAllMIDIInputs: enumeration FAILED: %s", error.what());
  } catch (...) {
    Log("SelectAllMIDIInputs: enumeration FAILED (unknown exception)");
  }
  std::vector<std::string> opened;
  SelectInputs(names, opened);
  mAllInputs = !opened.empty() || names.empty();
  if (!opened.empty() || names.empty()) return true;
  mSettings.midiInDevices = kMidiOff;
  mSave();
  return false;
}

void MidiDevices::SelectInputs(const std::vector<std::string>& wanted, std::vector<std::string>& opened,
                               const std::vector<std::string>& stillCut) {
  opened.clear();
  mChosenInputs.clear();
  mAllInputs = false;
  if (mListing == nullptr) return;
  try {
    mListing->ClosePort();
  } catch (...) {
    Log("SelectMIDIInputs: closePort FAILED (ignored)");
  }
  for (auto it = mMerged.begin(); it != mMerged.end();) {
    if (Contains(wanted, it->name)) {
      ++it;
      continue;
    }
    if (CloseMerged(*it)) Log("SelectMIDIInputs: closed '%s'", it->name.c_str());
    it = mMerged.erase(it);
  }
  std::vector<std::string> present;
  ListPorts(*mListing, present);
  std::vector<std::string> own;
  int tried = 0;  // not the reserved name, nor the program's own ports
  for (const std::string& name : wanted) {
    if (name == kVirtualInput) continue;
    if (IsOwnMidiPort(name)) {
      Log("MIDI input '%s' is this program's own port: left out of the inputs", name.c_str());
      own.push_back(name);
      continue;
    }
    ++tried;
    // A port that came back under another address is found by its name.
    const int index = FindPort(present, name);
    const std::string actual = index < 0 ? name : present[static_cast<std::size_t>(index)];
    if (IsOpenInput(actual)) {
      if (!Contains(stillCut, actual)) ChosenAgain(actual);
      if (!Contains(opened, actual)) opened.push_back(actual);
      if (!Contains(mChosenInputs, actual)) mChosenInputs.push_back(actual);
      continue;
    }
    switch (OpenMergedInput(actual)) {
      case Opening::kOpened:
        opened.push_back(actual);
        mChosenInputs.push_back(actual);
        if (actual != name) FollowRenamedInput(name, actual);
        break;
      case Opening::kNotFound:
        // Kept: it opens when it appears.
        mChosenInputs.push_back(name);
        break;
      case Opening::kFailed:
        mRefusedInputs.insert(actual);
        break;
    }
  }
  Log("SelectMIDIInputs: %d/%d ports open", static_cast<int>(mMerged.size()), tried);
  LeaveOutOfTheSettings(own);
}

void MidiDevices::LeaveOutOfTheSettings(const std::vector<std::string>& inputs) {
  if (inputs.empty() || mSettings.midiInDevices == kAllMidiInputs) return;
  std::vector<std::string> names = SplitPortNames(mSettings.midiInDevices);
  const auto left = std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return Contains(inputs, n); });
  if (left == names.end()) return;
  names.erase(left, names.end());
  mSettings.midiInDevices = JoinPortNames(names);
  mSave();
}

bool MidiDevices::IsOpenInput(const std::string& name) const {
  return std::any_of(mMerged.begin(), mMerged.end(), [&](const MergedInput& m) { return m.name == name; });
}

MidiDevices::Opening MidiDevices::OpenMergedInput(const std::string& name) {
  try {
    std::unique_ptr<platform::MidiInput> input = mSystem.CreateInput(kMidiInClientName, kQueueLimit);
    const unsigned count = input->PortCount();
    unsigned index = count;
    for (unsigned i = 0; i < count; ++i) {
      if (input->PortName(i) == name) {
        index = i;
        break;
      }
    }
    if (index == count) {
      Log("SelectMIDIInputs: '%s' not found (skipped)", name.c_str());
      return Opening::kNotFound;
    }
    MidiIntake* intake = &mIntake;
    auto held = std::make_shared<HeldNotes>();
    input->SetCallback(
        [intake, held](const uint8_t* bytes, std::size_t size) { intake->OnMessage(bytes, size, held.get()); });
    // Timing messages are left out; System Exclusive and active sensing pass.
    input->IgnoreTypes(false, true, false);
    // Before it opens: word of the port coming into use from then on may
    // come before the input is joined.
    const uint64_t arrival = mSystem.PortArrival(name);
    input->OpenPort(index, kOwnIn);
    const bool connected = platform::JoinedNoThrow(*input);
    PortLink link;
    link.Tried(connected, arrival);
    mMerged.push_back({name, std::move(held), std::move(input), link});
    mClosedArrivals.erase(name);
    Log("SelectMIDIInputs: opened '%s' (port %u)%s", name.c_str(), index,
        connected ? "" : ", not joined yet (its program is not active): joined once it is");
    return Opening::kOpened;
  } catch (const std::exception& error) {
    Log("SelectMIDIInputs: '%s' FAILED: %s (skipped)", name.c_str(), error.what());
  } catch (...) {
    Log("SelectMIDIInputs: '%s' FAILED (unknown exception, skipped)", name.c_str());
  }
  return Opening::kFailed;
}

bool MidiDevices::CloseMerged(MergedInput& merged) {
  bool closed = true;
  try {
    merged.input->CancelCallback();
    merged.input->ClosePort();
  } catch (...) {
    Log("CloseMergedMIDIInputs: close '%s' FAILED (ignored)", merged.name.c_str());
    closed = false;
  }
  // Gone with its driver's thread: no message of it can come after the
  // releases. The notes and the pedal it held down end as if it had let go.
  merged.input.reset();
  mIntake.Release(*merged.held);
  return closed;
}

void MidiDevices::FollowRenamedInput(const std::string& was, const std::string& now) {
  std::vector<std::string> names = SplitPortNames(mSettings.midiInDevices);
  const auto it = std::find(names.begin(), names.end(), was);
  if (mSettings.midiInDevices == kAllMidiInputs || it == names.end()) return;
  *it = now;
  mSettings.midiInDevices = JoinPortNames(names);
  mSave();
}

void MidiDevices::Reconnect() {
  if (!HasObjects()) return;
  ReconnectInputs(true);
  FollowOutput(true);
}

void MidiDevices::HearPortChanges() {
  if (!HasObjects() || !mPortChanges.Due(Waiting())) return;
  ReconnectInputs(false);
  FollowOutput(false);
}

bool MidiDevices::Waiting() const {
  const auto now = mNow();
  const auto waits = [now](const PortLink& link, std::chrono::steady_clock::time_point lostAt) {
    switch (link.state()) {
      case PortLink::State::kJoined:
        return false;
      case PortLink::State::kCut:
        // Until it is known whether its port stays, and while what was on
        // its way may still come.
        return !link.Removed() || now - lostAt < kStillDelivering;
      default:
        return true;
    }
  };
  return std::any_of(mMerged.begin(), mMerged.end(), [&](const MergedInput& m) { return waits(m.link, m.lostAt); }) ||
         (!mOutputName.empty() && (mOutputLink.state() == PortLink::State::kJoining ||
                                    (mOutputLink.state() == PortLink::State::kCut && !mOutputLink.Removed())));
}

void MidiDevices::ChosenAgain(const std::string& name) {
  const auto merged =
      std::find_if(mMerged.begin(), mMerged.end(), [&](const MergedInput& m) { return m.name == name; });
  // Only one shown as disconnected is chosen again: one whose port may be
  // going with its program is not shown so.
  if (merged == mMerged.end() || !merged->link.Removed()) return;
  merged->link.Tried(platform::JoinedNoThrow(*merged->input), mSystem.PortArrival(name));
  Log("MIDI input '%s' is chosen again: %s", name.c_str(),
      merged->link.Took() ? "joined to its port again" : "joined once its port's program is active");
}

bool MidiDevices::CameIntoUse(const std::string& name) {
  const auto closed = mClosedArrivals.find(name);
  return mSystem.PortArrival(name) != (closed != mClosedArrivals.end() ? closed->second : 0);
}

void MidiDevices::ReconnectInputs(bool deviceCheck) {
  std::vector<std::string> inputs;
  if (!ListPorts(*mListing, inputs)) return;
  const auto now = mNow();
  for (auto it = mMerged.begin(); it != mMerged.end();) {
    MergedInput& merged = *it;
    const bool present = Contains(inputs, merged.name);
    const uint64_t arrival = mSystem.PortArrival(merged.name);
    const bool open = merged.input->IsPortOpen();
    const bool gone = merged.link.state() == PortLink::State::kGone;
    const bool connected = !gone && open && present && platform::ConnectedNoThrow(*merged.input);
    // A connection that was there (it was seen, or it delivered what the
    // input holds) is gone with its port, though a port of that name may be
    // back already (a program that restarted), or another program removed
    // it while both ports stayed (a patchbay): either way what the input
    // held is released at once, and what the old connection still delivers
    // as it comes. An input whose port went is lost too, connected or not.
    const bool held = mIntake.Holds(*merged.held);
    switch (merged.link.Look(open && present, arrival, connected, held, now)) {
      case PortLink::News::kConnectedAgain:
        Log("MIDI input '%s' is connected again", merged.name.c_str());
        break;
      case PortLink::News::kCut:
        // Said once it is known whether its port stays.
        merged.lostAt = now;
        break;
      case PortLink::News::kRemoved:
        Log("MIDI input '%s' was disconnected by another program while its port stayed; what it held was released, "
            "and it stays disconnected until it is chosen again or its port comes back", merged.name.c_str());
        break;
      case PortLink::News::kPortWent:
        merged.lostAt = now;
        Log(present ? "MIDI input '%s' lost its port; what it held is released"
                    : "MIDI input '%s' went away; what it held is released, and it opens again when it is back",
            merged.name.c_str());
        break;
      default:
        break;
    }
    const PortLink::State state = merged.link.state();
    const bool lost = state == PortLink::State::kGone;
    if (held && (lost || state == PortLink::State::kCut)) mIntake.Release(*merged.held);
    // Back and in use: closed, and opened anew below. An input whose port
    // stays away closes only once it has been away for a while: a JACK
    // client that closes while its server stops holds both for seconds.
    // One whose server went has no client left to close.
    const bool back = (lost || state == PortLink::State::kCut) && present && merged.link.Moved(arrival);
    const bool away = lost && now - merged.lostAt >= kAwayBeforeClosing;
    if (back || (deviceCheck && (!open || (lost && (present || away))))) {
      if (present) Log("MIDI input '%s' is back; it opens anew", merged.name.c_str());
      mClosedArrivals[merged.name] = merged.link.Arrival();
      CloseMerged(merged);
      it = mMerged.erase(it);
      continue;
    }
    // Not joined yet: joined once its program is active, as the system tells
    // (and at the device check: a system may tell nothing).
    if (state == PortLink::State::kJoining && open && present && (deviceCheck || merged.link.Moved(arrival))) {
      const bool took = merged.link.Took();
      merged.link.Tried(platform::JoinedNoThrow(*merged.input), arrival);
      if (!took && merged.link.Took()) Log("MIDI input '%s' joined", merged.name.c_str());
    }
    ++it;
  }
  // A port that would not open is tried again once it has been away.
  for (auto it = mRefusedInputs.begin(); it != mRefusedInputs.end();) {
    it = Contains(inputs, *it) ? std::next(it) : mRefusedInputs.erase(it);
  }
  std::vector<std::string> wanted = mChosenInputs;
  if (mAllInputs) {
    for (const std::string& name : inputs) {
      if (!IsOwnMidiPort(name) && name != kVirtualInput && !Contains(wanted, name)) wanted.push_back(name);
    }
  }
  for (const std::string& name : wanted) {
    const int index = FindPort(inputs, name);
    if (index < 0) continue;
    const std::string actual = inputs[static_cast<std::size_t>(index)];
    if (IsOpenInput(actual) || mRefusedInputs.count(actual) != 0) continue;
    if (!deviceCheck && !CameIntoUse(actual)) continue;
    if (OpenMergedInput(actual) != Opening::kOpened) {
      mRefusedInputs.insert(actual);
      continue;
    }
    Log("MIDI input '%s' opened", actual.c_str());
    if (actual == name) continue;
    std::replace(mChosenInputs.begin(), mChosenInputs.end(), name, actual);
    FollowRenamedInput(name, actual);
  }
}

void MidiDevices::FollowOutput(bool deviceCheck) {
  if (mOutputName.empty() && mWaitingOutput.empty()) return;
  std::vector<std::string> outputs;
  if (!ListPorts(*mOutput, outputs)) return;
  const bool open = !mOutputName.empty() && mOutput->IsPortOpen();
  const bool present = !mOutputName.empty() && Contains(outputs, mOutputName);
  // Closed only at the device check: a JACK client closed while its server
  // stops holds the server for seconds, and ports go right before a server
  // stops.
  if (!mOutputName.empty() && deviceCheck && (!open || !present)) {
    Log("MIDI output '%s' went away; it opens again when it is back", mOutputName.c_str());
    try {
      mOutput->ClosePort();
    } catch (...) {
    }
    mWaitingOutput = mOutputName;
    mWaitingArrival = mOutputLink.Arrival();
    mWaitingOutputWasOpen = true;
    mOutputName.clear();
  }
  if (!mOutputName.empty()) {
    const uint64_t arrival = mSystem.PortArrival(mOutputName);
    const PortLink::State before = mOutputLink.state();
    const bool connected = open && present && platform::ConnectedNoThrow(*mOutput);
    switch (mOutputLink.Look(open && present, arrival, connected, false, mNow())) {
      case PortLink::News::kConnectedAgain:
        Log("MIDI output '%s' is connected again", mOutputName.c_str());
        break;
      case PortLink::News::kRemoved:
        Log("MIDI output '%s' was disconnected by another program while its port stayed; it stays disconnected "
            "until it is chosen again or its port comes back", mOutputName.c_str());
        break;
      case PortLink::News::kPortWent:
        Log("MIDI output '%s' lost its port; it is joined again as soon as the port is back", mOutputName.c_str());
        break;
      default:
        break;
    }
    // Joined to the port that came into use anew (its program restarted,
    // or became active), also when its connection was removed; at the
    // device check also to one that went and is listed again (a system may
    // tell nothing), not to one whose connection another program removed.
    const PortLink::State state = mOutputLink.state();
    const bool unjoined =
        state == PortLink::State::kGone || (state == PortLink::State::kJoining && !mOutputLink.Took());
    if (open && present && (mOutputLink.Moved(arrival) || (deviceCheck && unjoined)) && JoinOutput(arrival)) {
      Log("MIDI output '%s' %s", mOutputName.c_str(),
          before == PortLink::State::kJoining ? "joined" : "is back; joined again");
    }
  }
  if (!mRefusedOutput.empty() && !Contains(outputs, mRefusedOutput)) mRefusedOutput.clear();
  const int index = mWaitingOutput.empty() ? -1 : FindPort(outputs, mWaitingOutput);
  if (index < 0 || outputs[static_cast<std::size_t>(index)] == mRefusedOutput) return;
  const std::string actual = outputs[static_cast<std::size_t>(index)];
  // Between device checks only once the system told that it came into use.
  const uint64_t arrival = mSystem.PortArrival(actual);
  if (!deviceCheck && arrival == mWaitingArrival) return;
  try {
    mOutput->OpenPort(static_cast<unsigned>(index), kOwnOut);
  } catch (const std::exception& error) {
    Log("MIDI output '%s' is back but does not open: %s", actual.c_str(), error.what());
    mRefusedOutput = actual;
    return;
  }
  if (actual != mWaitingOutput && mSettings.midiOutDevice == mWaitingOutput) {
    mSettings.midiOutDevice = actual;
    mSave();
  }
  mOutputName = actual;
  mWaitingOutput.clear();
  const bool joined = JoinOutput(arrival);
  Log("MIDI output '%s' %s%s", actual.c_str(), mWaitingOutputWasOpen ? "is open again" : "appeared and is open",
      joined ? "" : ", joined once its program is active");
}

bool MidiDevices::JoinOutput(uint64_t arrival) {
  mOutputLink.Tried(platform::JoinedNoThrow(*mOutput), arrival);
  return mOutputLink.Took();
}

void MidiDevices::CloseMergedInputs() {
  mChosenInputs.clear();
  mAllInputs = false;
  for (MergedInput& merged : mMerged) CloseMerged(merged);
  if (!mMerged.empty()) Log("CloseMergedMIDIInputs: closed %d merged inputs", static_cast<int>(mMerged.size()));
  mMerged.clear();
}

std::vector<std::string> MidiDevices::OpenInputNames() const {
  std::vector<std::string> names;
  for (const MergedInput& merged : mMerged) {
    const PortLink::State state = merged.link.state();
    if (state != PortLink::State::kGone && state != PortLink::State::kCut) names.push_back(merged.name);
  }
  return names;
}

bool MidiDevices::OutputDisconnected() const {
  return !mOutputName.empty() && mOutputLink.Removed();
}

std::vector<std::string> MidiDevices::DisconnectedInputNames() const {
  std::vector<std::string> names;
  for (const MergedInput& merged : mMerged) {
    if (merged.link.Removed()) names.push_back(merged.name);
  }
  return names;
}

void MidiDevices::Send(const uint8_t* bytes, std::size_t size) {
  if (mOutput == nullptr || size == 0 || (mOutputName.empty() && mWaitingOutput.empty())) return;
  // A port that came back since the last look is joined before the message
  // leaves.
  HearPortChanges();
  if (mOutputName.empty() || !mOutputLink.Joined()) {
    const std::string& name = mOutputName.empty() ? mWaitingOutput : mOutputName;
    TellOutputTrouble("MIDI output '" + name +
                      "' is joined to no port: what the instrument sends goes nowhere until it is joined again");
    return;
  }
  try {
    mOutput->SendMessage(bytes, size);
    mOutputTrouble.clear();
  } catch (const std::exception& error) {
    TellOutputTrouble("MIDI output '" + mOutputName + "': send FAILED: " + error.what());
  }
}

void MidiDevices::TellOutputTrouble(const std::string& trouble) {
  if (trouble == mOutputTrouble) return;
  mOutputTrouble = trouble;
  Log("%s", trouble.c_str());
}

void MidiDevices::Close() {
  CloseMergedInputs();
  mWaitingOutput.clear();
  mOutputTrouble.clear();
  try {
    if (mListing != nullptr) mListing->CancelCallback();
    if (mOutput != nullptr) mOutput->ClosePort();
    mOutputName.clear();
  } catch (const std::exception&) {
    Log("~IPlugAPPHost: exception while closing MIDI (ignored)");
  }
  mOutput.reset();
  mListing.reset();
}

}  // namespace tarn::app
