#include "app/MidiDevices.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/base/Log.h"

namespace tarn::app {

namespace {

// How other programs see this one's ends (a JACK graph, the ALSA
// sequencer's clients): each open input is a client of its own with one
// port; the object that only lists the inputs opens none.
constexpr const char* kClientList = "Tarnwick port list";
constexpr const char* kClientIn = "Tarnwick MIDI in";
constexpr const char* kClientOut = "Tarnwick MIDI out";
constexpr const char* kOwnIn = "in";
constexpr const char* kOwnOut = "out";
constexpr unsigned kQueueLimit = 100;

const char* DirectionName(MidiDevices::Direction direction) {
  return direction == MidiDevices::Direction::kInput ? "in" : "out";
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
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
                         std::function<void()> save)
    : mSystem(system), mIntake(intake), mSettings(settings), mSave(std::move(save)) {}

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
    mListing = mSystem.CreateInput(kClientList, kQueueLimit);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    Log("InitMidi: RtMidiIn creation FAILED: %s", error.what());
    return false;
  }
  try {
    mOutput = mSystem.CreateOutput(kClientOut);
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
        names.push_back(object.PortName(i));
        Log("ProbeMidiIO: %s[%u] = '%s'", direction, i, names.back().c_str());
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
  try {
    const unsigned count = object->PortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (object->PortName(i) == name) return static_cast<int>(i) + 1;
    }
  } catch (const std::exception& error) {
    Log("GetMIDIPortNumber[%s]: exception '%s' while resolving '%s'", DirectionName(direction), error.what(),
        name.c_str());
  } catch (...) {
    Log("GetMIDIPortNumber[%s]: unknown exception while resolving '%s'", DirectionName(direction), name.c_str());
  }
  return -1;
}

bool MidiDevices::Select(Direction direction, const std::string& name) {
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
  int port = PortNumber(direction, name);
  Log("SelectMIDIDevice[%s]: name='%s' -> port=%d", DirectionName(direction), name.c_str(), port);
  if (port == -1) {
    Setting(direction) = kMidiOff;
    mSave();
    port = 0;
  }
  platform::MidiPortObject* object =
      direction == Direction::kInput ? static_cast<platform::MidiPortObject*>(mListing.get()) : mOutput.get();
  if (object == nullptr) return false;
  const char* which = DirectionName(direction);
  try {
    object->ClosePort();
    if (direction == Direction::kOutput) mOutputName.clear();
    if (port > 0) {
      object->OpenPort(static_cast<unsigned>(port - 1), direction == Direction::kInput ? kOwnIn : kOwnOut);
      if (direction == Direction::kOutput) mOutputName = name;
      Log("SelectMIDIDevice[%s]: opened '%s' (port %d)", which, name.c_str(), port - 1);
    }
    return true;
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
    for (unsigned i = 0; i < count; ++i) names.push_back(mListing->PortName(i));
  } catch (const std::exception& error) {
    Log("SelectAllMIDIInputs: enumeration FAILED: %s", error.what());
  } catch (...) {
    Log("SelectAllMIDIInputs: enumeration FAILED (unknown exception)");
  }
  std::vector<std::string> opened;
  SelectInputs(names, opened);
  if (!opened.empty() || names.empty()) return true;
  mSettings.midiInDevices = kMidiOff;
  mSave();
  return false;
}

void MidiDevices::SelectInputs(const std::vector<std::string>& wanted, std::vector<std::string>& opened) {
  opened.clear();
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
    try {
      it->input->CancelCallback();
      it->input->ClosePort();
      Log("SelectMIDIInputs: closed '%s'", it->name.c_str());
    } catch (...) {
      Log("SelectMIDIInputs: close '%s' FAILED (ignored)", it->name.c_str());
    }
    it = mMerged.erase(it);
  }
  for (const std::string& name : wanted) {
    if (name == kVirtualInput) continue;
    const bool open = std::any_of(mMerged.begin(), mMerged.end(), [&](const MergedInput& m) { return m.name == name; });
    if (open) {
      if (!Contains(opened, name)) opened.push_back(name);
      continue;
    }
    try {
      std::unique_ptr<platform::MidiInput> input = mSystem.CreateInput(kClientIn, kQueueLimit);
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
        continue;
      }
      MidiIntake* intake = &mIntake;
      input->SetCallback([intake](const uint8_t* bytes, std::size_t size) { intake->OnMessage(bytes, size); });
      // Timing messages are left out; System Exclusive and active sensing pass.
      input->IgnoreTypes(false, true, false);
      input->OpenPort(index, kOwnIn);
      mMerged.push_back({name, std::move(input)});
      opened.push_back(name);
      Log("SelectMIDIInputs: opened '%s' (port %u)", name.c_str(), index);
    } catch (const std::exception& error) {
      Log("SelectMIDIInputs: '%s' FAILED: %s (skipped)", name.c_str(), error.what());
    } catch (...) {
      Log("SelectMIDIInputs: '%s' FAILED (unknown exception, skipped)", name.c_str());
    }
  }
  Log("SelectMIDIInputs: %d/%d ports open", static_cast<int>(mMerged.size()), static_cast<int>(wanted.size()));
}

void MidiDevices::CloseMergedInputs() {
  for (MergedInput& merged : mMerged) {
    try {
      merged.input->CancelCallback();
      merged.input->ClosePort();
    } catch (...) {
      Log("CloseMergedMIDIInputs: close '%s' FAILED (ignored)", merged.name.c_str());
    }
  }
  if (!mMerged.empty()) Log("CloseMergedMIDIInputs: closed %d merged inputs", static_cast<int>(mMerged.size()));
  mMerged.clear();
}

std::vector<std::string> MidiDevices::OpenInputNames() const {
  std::vector<std::string> names;
  for (const MergedInput& merged : mMerged) names.push_back(merged.name);
  return names;
}

void MidiDevices::Send(const uint8_t* bytes, std::size_t size) {
  if (mOutput == nullptr || mOutputName.empty() || size == 0) return;
  try {
    mOutput->SendMessage(bytes, size);
  } catch (const std::exception& error) {
    Log("MIDI output: send FAILED: %s", error.what());
  }
}

void MidiDevices::Close() {
  CloseMergedInputs();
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
