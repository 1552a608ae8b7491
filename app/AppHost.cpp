#include "app/AppHost.h"

#include <algorithm>

#include "app/OwnMidiPorts.h"
#include "core/base/Log.h"
#include "core/base/SteadyClock.h"

namespace tarn::app {

namespace {

InstanceInfo StandaloneInstance(const platform::UserFolders& folders, const AppOptions& options) {
  InstanceInfo info;
  info.standalone = true;
  info.userFolders = &folders;
  info.midiSystem = options.midiSystem;
  info.ownMidiClients = StandaloneMidiClients();
  info.urlOpener = options.urlOpener;
  return info;
}

}  // namespace

AppHost::AppHost(const AppOptions& options)
    : mNoIo(options.noIo),
      mWriteSettings(options.writeSettings),
      mFolders(options.userFolders != nullptr ? *options.userFolders : mOwnFolders),
      mFile(mFolders.LocalAppDataFolder()),
      mPlug(MakePlug(StandaloneInstance(mFolders, options))),
      mState(*mPlug, mFolders.AppDataFolder() / kStandaloneStateFile),
      mProcessor(*mPlug, mIntake),
      mCallback(mProcessor),
      mAudio(mProcessor, mCallback),
      mMidi(options.midiSystem != nullptr ? *options.midiSystem : platform::SystemMidi(), mIntake, mSettings,
            [this] { SaveSettings(); }) {
  mPlug->SetHost(this);
}

AppHost::~AppHost() {
  // MIDI inputs drop everything from here on.
  mIntake.BeginShutdown();
  // The files first: a device that never lets go (a JACK server that
  // stopped answering) must not cost the last edit. Settings that the open
  // Preferences dialog holds are not the user's choice yet.
  mState.Save();
  if (!mDeviceChecksPaused && !mFile.Holds(mSettings)) SaveSettings();
  // From here on the quit ends within a bound, whatever the devices do.
  mQuitDeadline.Start();
  // The stream fades out and stops before any MIDI object or the plug-in
  // goes.
  mAudio.Stop();
  mMidi.Close();
  Log("Standalone: shut down");
}

void AppHost::Init() {
  // A first start listens to every MIDI input, so that a keyboard plays
  // before anyone has visited the Preferences.
  const bool firstStart = !mFile.Exists();
  mFile.Load(mSettings, mWriteSettings);
  if (firstStart) {
    mSettings.midiInDevices = kAllMidiInputs;
    SaveSettings();
  }
  OpenAudioDriver();
  mMidi.Init(mNoIo);
  mMidi.Probe();
  mMidi.Select(MidiDevices::Direction::kInput, mSettings.midiInDevices);
  mMidi.Select(MidiDevices::Direction::kOutput, mSettings.midiOutDevice);
  mState.Restore();
  mPlug->OnParamReset(ParamSource::kReset);
}

void AppHost::OpenAudioDriver() {
  if (mNoIo) {
    mAudio.OpenDriver(-1);
  } else {
    mAudio.OpenDriver(mSettings.driverType);
  }
  mAudio.Probe();
}

bool AppHost::ApplyAudioSettings() {
  // The user's own choice: no longer the stream that stopped by itself.
  mAudioStoppedByItself = false;
  return ApplyAudio(false);
}

bool AppHost::StartAudio() { return ApplyAudio(true); }

bool AppHost::ApplyAudio(bool anyDriver) {
  mAudioProblem.clear();
  mJackRetry = false;
  if (mNoIo) return true;
  // Devices come and go while the program runs (a JACK client, a USB
  // interface), and the audio API numbers them by position: a list from
  // an earlier probe could name another device by now.
  mAudio.Probe();
  bool changed = false;
  if (anyDriver && !mAudio.Devices().FindByDisplayName(mSettings.audioOutDevice)) changed = MoveToDriverWithOutput();
  const AudioChoice choice = ChooseAudioDevices(mSettings, mAudio.Devices());
  const AudioDeviceInfo* output = choice.output ? mAudio.Devices().Find(*choice.output) : nullptr;
  changed = choice.replaced || changed;
  if (output != nullptr) changed = TakeDeviceRate(mSettings, *output) || changed;
  if (changed) SaveSettings();
  const std::string driver = AudioDevices::DriverName(mSettings.driverType);
  // The menu's name ends the message (its ellipsis is the full stop).
  const std::string choose = std::string(" in ") + kPreferencesMenu;
  const bool onJack = mSettings.driverType == AudioDevices::JackDriverType();
  if (output == nullptr) {
    const std::string refusal = AudioDevices::JackRefusal();
    if (!refusal.empty() && (anyDriver || onJack)) {
      // Its devices are not known yet: no device is missing.
      SetAudioProblem("The JACK server runs but cannot be joined yet: " + refusal +
                      ". Sound starts as soon as it can, or choose another device" + choose);
      TryJackAgain(anyDriver);
    } else if (anyDriver && mAudio.Devices().OutputIds().empty()) {
      std::string drivers;
      for (const std::string& name : AudioDevices::DriverNames()) drivers += (drivers.empty() ? "" : ", ") + name;
      SetAudioProblem("Please check the audio settings: no audio driver (" + drivers +
                      ") has an output device. Choose one" + choose);
    } else if (!mAudio.HasDriver()) {
      SetAudioProblem("Please check the audio settings: the " + driver + " audio driver cannot be used. Choose another" +
                      choose);
    } else {
      SetAudioProblem("Please check the audio settings: the " + driver + " audio driver has no output device \"" +
                      mSettings.audioOutDevice + "\". Choose one" + choose);
    }
    return false;
  }
  if (!mAudio.Start(*choice.output, mSettings.sampleRate, mSettings.bufferSize)) {
    SetAudioProblem("The " + driver + " audio output device \"" + mSettings.audioOutDevice +
                    "\" could not be started: " + mAudio.LastError() + " Choose another" + choose);
    // A server that runs may take the client a moment later (its clients
    // come and go).
    if (onJack) TryJackAgain(anyDriver);
    return false;
  }
  mActiveSettings = mSettings;
  mLoggedAudioProblem.clear();
  mAudioStoppedByItself = false;
  return true;
}

std::string AppHost::FileProblems() const {
  std::string problems;
  for (const std::optional<RefusedFile>* refused : {&mFile.Refused(), &mState.Refused()}) {
    if (!refused->has_value()) continue;
    if (!problems.empty()) problems += '\n';
    problems += (*refused)->Text();
    problems += '.';
  }
  return problems;
}

void AppHost::SetAudioProblem(std::string problem) {
  mAudioProblem = std::move(problem);
  if (mAudioProblem == mLoggedAudioProblem) return;
  mLoggedAudioProblem = mAudioProblem;
  Log("Audio: %s", mAudioProblem.c_str());
}

void AppHost::CheckDevices() {
  if (mNoIo || mDeviceChecksPaused) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < mNextDeviceCheck) return;
  mNextDeviceCheck = now + std::chrono::seconds(1);
  // MIDI first: its listing lets go of the clients of a JACK server that
  // has gone before the audio driver opens a client of its own.
  mMidi.Reconnect();
  CheckAudio(now);
}

void AppHost::CheckAudio(std::chrono::steady_clock::time_point now) {
  if (mAudio.StoppedByItself()) {
    mAudio.Stop();
    mAudioStoppedByItself = true;
    mNextAudioRetry = now + std::chrono::seconds(2);
    SetAudioProblem("The " + AudioDevices::DriverName(mSettings.driverType) + " audio output device \"" +
                    mSettings.audioOutDevice + "\" stopped. Sound comes back as soon as it can be started again, or "
                    "choose another device in " + kPreferencesMenu);
    return;
  }
  if ((!mAudioStoppedByItself && !mJackRetry) || now < mNextAudioRetry) return;
  if (!mAudioStoppedByItself) {
    mNextAudioRetry = now + std::chrono::seconds(1);
    if (ApplyAudio(mJackRetryAnyDriver)) Log("Audio: the JACK server took the stream");
    return;
  }
  mNextAudioRetry = now + std::chrono::seconds(2);
  const std::string stopped = mAudioProblem;
  if (ApplyAudio(false)) {
    Log("Audio: the stream plays again");
  } else {
    // The device is still away: the window keeps saying what happened.
    mAudioProblem = stopped;
  }
}

void AppHost::TryJackAgain(bool anyDriver) {
  mJackRetry = true;
  mJackRetryAnyDriver = anyDriver;
  if (!mAudioStoppedByItself) mNextAudioRetry = std::chrono::steady_clock::now() + std::chrono::seconds(1);
}

bool AppHost::MoveToDriverWithOutput() {
  const auto hasOutput = [this](int type) {
    const AudioDeviceList list = type == mSettings.driverType ? mAudio.Devices() : AudioDevices::ProbeDriver(type);
    return !list.OutputIds().empty();
  };
  const std::optional<int> type = DriverWithOutput(mSettings.driverType, AudioDevices::JackDriverType(),
                                                   static_cast<int>(AudioDevices::DriverNames().size()), hasOutput);
  if (!type || *type == mSettings.driverType) return false;
  Log("Audio: no device \"%s\" with the %s driver; the %s driver has output devices", mSettings.audioOutDevice.c_str(),
      AudioDevices::DriverName(mSettings.driverType).c_str(), AudioDevices::DriverName(*type).c_str());
  mSettings.driverType = *type;
  OpenAudioDriver();
  return true;
}

void AppHost::RestoreDialogSettings() {
  if (AudioSettingsEqual(mSettings, mDialogSettings) && MidiSettingsEqual(mSettings, mDialogSettings)) return;
  const bool inputsChanged = mSettings.midiInDevices != mDialogSettings.midiInDevices;
  mSettings = mDialogSettings;
  OpenAudioDriver();
  ApplyAudioSettings();
  // Inputs already open that the settings name stay open; they are chosen
  // again only when the dialog changed them (choosing an input joins it
  // again where another program had removed its connection). The output is
  // chosen again only when another port (or none) is open or waited for.
  if (inputsChanged) mMidi.Select(MidiDevices::Direction::kInput, mSettings.midiInDevices);
  const std::string output = mSettings.midiOutDevice == kMidiOff ? std::string() : mSettings.midiOutDevice;
  const std::string chosen = mMidi.OpenOutputName().empty() ? mMidi.WaitingOutputName() : mMidi.OpenOutputName();
  if (chosen != output) mMidi.Select(MidiDevices::Direction::kOutput, mSettings.midiOutDevice);
  if (!mFile.Holds(mSettings)) SaveSettings();
}

void AppHost::OnIdle() {
  MidiMessage message;
  while (mOutShort.PopInto(message)) {
    const uint8_t bytes[3] = {message.status, message.data1, message.data2};
    const int length = ShortMessageLength(message.status);
    if (length > 0) mMidi.Send(bytes, static_cast<std::size_t>(length));
  }
  while (const OutgoingSysEx* sysEx = mOutSysEx.Peek()) {
    mMidi.Send(sysEx->data, static_cast<std::size_t>(sysEx->size));
    mOutSysEx.Drop();
  }
  // Inputs that went (with what they held) and came back, dialog or not.
  if (!mNoIo) mMidi.HearPortChanges();
  // Releases of an input that went while the queue was full.
  mIntake.FlushReleases();
  mPlug->OnIdle();
  CheckDevices();
  mState.Tick(SteadyNowMs());
}

void AppHost::SendMidiMsg(const MidiMessage& message) { mOutShort.Push(message); }

void AppHost::SendSysEx(const SysExMessage& message) {
  if (message.data == nullptr || message.size <= 0 || message.size > static_cast<int32_t>(kMaxOutgoingSysEx)) {
    return;
  }
  OutgoingSysEx record;
  record.size = message.size;
  std::copy(message.data, message.data + message.size, record.data);
  mOutSysEx.Push(record);
}

}  // namespace tarn::app
