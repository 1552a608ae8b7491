#pragma once
// The standalone program's host: one per process. It owns the plug-in
// object, the audio device and the MIDI devices, keeps the settings (the
// current copy, the one the Preferences dialog opened with, and the one
// the running stream was started with) and shuts everything down in a
// fixed order: the instrument's state and the settings written, audio
// faded out and stopped, MIDI inputs, MIDI output, and the plug-in object
// last, all within a few seconds whatever the devices do. UI thread, except
// the audio and MIDI callbacks.

#include <chrono>
#include <memory>
#include <string>

#include "app/AudioDevices.h"
#include "app/BlockedAudioCallback.h"
#include "app/HostSettings.h"
#include "app/MidiDevices.h"
#include "app/MidiIntake.h"
#include "app/QuitDeadline.h"
#include "app/StandaloneProcessor.h"
#include "app/StandaloneState.h"
#include "core/base/SpscRing.h"
#include "core/plugin/Tarnwick.h"
#include "framework/PluginHost.h"
#include "platform/MidiPorts.h"
#include "platform/UserFolders.h"

namespace tarn::app {

// Where the user chooses devices, as the main window's messages name it.
inline constexpr const char* kPreferencesMenu = "File > Preferences\u2026";

struct AppOptions {
  bool noIo = false;
  // False: the settings file is read but never written (a screenshot taken
  // beside a running instance leaves that instance's file alone).
  bool writeSettings = true;
  // Where the settings file and the plug-in's files are; null means the
  // user's own folders.
  const platform::UserFolders* userFolders = nullptr;
  platform::MidiSystem* midiSystem = nullptr;
  // Null: the desktop's opener (xdg-open).
  platform::UrlOpener* urlOpener = nullptr;
};

class AppHost final : public PluginHost {
 public:
  explicit AppHost(const AppOptions& options);
  ~AppHost() override;
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  // Start-up after construction: settings read, drivers and ports listed,
  // the chosen MIDI ports opened, the instrument's state of the last run
  // restored, every parameter's reaction run once.
  void Init();
  // Resolves the configured audio devices and starts the stream; false
  // with AudioProblem() set when no stream runs. A device name the driver
  // lacks gives way to its default device; a rate the device lacks to the
  // device's own rate.
  bool ApplyAudioSettings();
  // Start-up: as ApplyAudioSettings, and when the settings name no output
  // device of their driver (a first start, a device gone), another driver
  // type with an output device may take their driver's place (a running
  // JACK server's first), so that a new user hears the instrument at once.
  bool StartAudio();
  // Why audio does not play, in words for the main window; empty when it
  // plays (or without devices on purpose).
  const std::string& AudioProblem() const { return mAudioProblem; }
  // The program's own files that it could not use at the start (the
  // settings, the instrument's state), in words for the main window: where
  // each was set aside, or that it was left as it was; empty when none.
  std::string FileProblems() const;

  // The framework's idle tick (every 20 ms on the UI thread): the plug-in's
  // MIDI output goes out; MIDI inputs whose ports came or went are looked
  // after at once (MidiDevices::HearPortChanges), then the plug-in's own
  // idle work; the state is written when it changed (at a calm pace), and
  // once a second the devices are looked after (CheckDevices).
  void OnIdle();
  // MIDI ports that went away and came back are opened again; a stream
  // that stopped by itself is reported in AudioProblem() and started again
  // every two seconds until it plays; one that a running JACK server did
  // not take yet is tried again every second.
  void CheckDevices();
  // While the Preferences dialog is open, the devices are the user's to
  // change: CheckDevices leaves them alone. An input that goes meanwhile
  // still releases what it held, and one that comes back is still joined,
  // at once.
  void PauseDeviceChecks(bool paused) { mDeviceChecksPaused = paused; }

  Tarnwick& Plug() { return *mPlug; }
  AudioDevices& Audio() { return mAudio; }
  MidiDevices& Midi() { return mMidi; }
  HostSettings& Settings() { return mSettings; }
  HostSettings& DialogSettings() { return mDialogSettings; }
  const HostSettings& ActiveSettings() const { return mActiveSettings; }
  const SettingsFile& File() const { return mFile; }
  void SaveSettings() {
    if (mWriteSettings) mFile.Save(mSettings);
  }
  bool NoIo() const { return mNoIo; }
  // Cancel in the Preferences dialog: unless nothing changed, the settings
  // of the dialog's opening come back and audio restarts with them. MIDI
  // ports opened or closed meanwhile are put back too, and the settings
  // file (which port changes write at once) holds the restored settings
  // again, so that settings, open ports and file agree as after a restart.
  void RestoreDialogSettings();
  // The driver type in use, reopened (after a change of driver type or a
  // Cancel that put other settings back).
  void OpenAudioDriver();

  // PluginHost: the plug-in's output, from the audio thread.
  void InformHostOfParamChange(int, double) override {}
  void SetLatency(int) override {}
  void SendMidiMsg(const MidiMessage& message) override;
  void SendSysEx(const SysExMessage& message) override;

 private:
  bool ApplyAudio(bool anyDriver);
  void SetAudioProblem(std::string problem);
  void CheckAudio(std::chrono::steady_clock::time_point now);
  // The JACK server runs but did not take the stream: CheckAudio tries
  // again (as StartAudio when anyDriver) until it plays.
  void TryJackAgain(bool anyDriver);
  // The driver type to play on instead of the settings' (see StartAudio);
  // true when the settings changed.
  bool MoveToDriverWithOutput();

  // Room for the largest message the plug-in sends (a 32-voice bulk dump
  // is 4,104 bytes).
  static constexpr std::size_t kMaxOutgoingSysEx = 8192;
  struct OutgoingSysEx {
    int32_t size = 0;
    uint8_t data[kMaxOutgoingSysEx];
  };

  // First: it outlasts every other member, the plug-in's own ports among
  // them.
  QuitDeadline mQuitDeadline{kLongestClosing};
  bool mNoIo;
  bool mWriteSettings;
  platform::LinuxUserFolders mOwnFolders;
  const platform::UserFolders& mFolders;
  HostSettings mSettings;
  HostSettings mDialogSettings;
  HostSettings mActiveSettings;
  SettingsFile mFile;
  std::unique_ptr<Tarnwick> mPlug;
  StandaloneState mState;
  MidiIntake mIntake;
  StandaloneProcessor mProcessor;
  BlockedAudioCallback mCallback;
  AudioDevices mAudio;
  MidiDevices mMidi;
  std::string mAudioProblem;
  std::string mLoggedAudioProblem;  // a problem that repeats is logged once
  bool mDeviceChecksPaused = false;
  bool mAudioStoppedByItself = false;
  bool mJackRetry = false;
  bool mJackRetryAnyDriver = false;
  std::chrono::steady_clock::time_point mNextDeviceCheck{};
  std::chrono::steady_clock::time_point mNextAudioRetry{};
  // The plug-in's MIDI output, from the audio thread to the idle tick.
  SpscRing<MidiMessage, 257> mOutShort;
  SpscRing<OutgoingSysEx, 9> mOutSysEx;
};

}  // namespace tarn::app
