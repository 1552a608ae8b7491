#include "app/AppHost.h"

#include <algorithm>

#include "core/base/Log.h"

namespace tarn::app {

namespace {

InstanceInfo StandaloneInstance(const platform::UserFolders& folders, platform::MidiSystem* midi) {
  InstanceInfo info;
  info.standalone = true;
  info.userFolders = &folders;
  info.midiSystem = midi;
  return info;
}

}  // namespace

AppHost::AppHost(const AppOptions& options)
    : mNoIo(options.noIo),
      mWriteSettings(options.writeSettings),
      mFolders(options.userFolders != nullptr ? *options.userFolders : mOwnFolders),
      mFile(mFolders.LocalAppDataFolder()),
      mPlug(MakePlug(StandaloneInstance(mFolders, options.midiSystem))),
      mProcessor(*mPlug, mIntake),
      mCallback(mProcessor),
      mAudio(mProcessor, mCallback),
      mMidi(options.midiSystem != nullptr ? *options.midiSystem : platform::SystemMidi(), mIntake, mSettings,
            [this] { SaveSettings(); }) {
  mPlug->SetHost(this);
}

AppHost::~AppHost() {
  // MIDI inputs drop everything from here on; the stream fades out and
  // stops before any MIDI object or the plug-in goes.
  mIntake.BeginShutdown();
  mAudio.Stop();
  mMidi.Close();
  Log("Standalone: shut down");
}

void AppHost::Init() {
  mFile.Load(mSettings, mWriteSettings);
  OpenAudioDriver();
  mMidi.Init(mNoIo);
  mMidi.Probe();
  mMidi.Select(MidiDevices::Direction::kInput, mSettings.midiInDevices);
  mMidi.Select(MidiDevices::Direction::kOutput, mSettings.midiOutDevice);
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
  mAudioProblem.clear();
  if (mNoIo) return true;
  // Devices come and go while the program runs (a JACK client, a USB
  // interface), and the audio API numbers them by position: a list from
  // an earlier probe could name another device by now.
  mAudio.Probe();
  const AudioChoice choice = ChooseAudioDevices(mSettings, mAudio.Devices());
  if (choice.replaced) SaveSettings();
  if (!choice.output) {
    mAudioProblem = "Please check the audio settings: no audio output device \"" + mSettings.audioOutDevice +
                    "\" was found" + (mAudio.HasDriver() ? "." : " (the audio driver cannot be used).");
    Log("Audio: %s", mAudioProblem.c_str());
    return false;
  }
  if (!mAudio.Start(*choice.output, mSettings.sampleRate, mSettings.bufferSize)) {
    mAudioProblem = "The audio output device \"" + mSettings.audioOutDevice + "\" could not be started: " +
                    mAudio.LastError();
    Log("Audio: %s", mAudioProblem.c_str());
    return false;
  }
  mActiveSettings = mSettings;
  return true;
}

void AppHost::RestoreDialogSettings() {
  if (AudioSettingsEqual(mSettings, mDialogSettings) && MidiSettingsEqual(mSettings, mDialogSettings)) return;
  mSettings = mDialogSettings;
  OpenAudioDriver();
  ApplyAudioSettings();
  // Inputs already open that the settings name stay open; the output is
  // reopened only when another port (or none) is open.
  mMidi.Select(MidiDevices::Direction::kInput, mSettings.midiInDevices);
  const std::string output = mSettings.midiOutDevice == kMidiOff ? std::string() : mSettings.midiOutDevice;
  if (mMidi.OpenOutputName() != output) mMidi.Select(MidiDevices::Direction::kOutput, mSettings.midiOutDevice);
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
  mPlug->OnIdle();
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
