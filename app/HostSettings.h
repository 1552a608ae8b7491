#pragma once
// The standalone's device choices and their file "settings.ini" in the
// per-user local data folder "Tarnwick". The record is read at start-up,
// changed by the Preferences dialog and by the device fallbacks, and written
// back whole.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/FileAside.h"

namespace tarn::app {

inline constexpr const char* kMidiOff = "off";
inline constexpr const char* kAllMidiInputs = "all inputs (merged)";
inline constexpr const char* kSettingsFileName = "settings.ini";
// The output of a file without its key: no port, so the output is off.
inline constexpr const char* kNoMidiOutput = "no output";

struct HostSettings {
  std::string audioInDevice = "Default Device";
  std::string audioOutDevice = "Default Device";
  // "off", "all inputs (merged)", one port name, or port names joined by TAB.
  std::string midiInDevices = kMidiOff;
  std::string midiOutDevice = kMidiOff;
  // Index into the audio APIs this build offers (AudioDrivers).
  int driverType = 0;
  int sampleRate = 44100;
  int bufferSize = 512;
  // 0 = all, 1..16; stored and shown, acting on nothing else (MIDI passes
  // on its own channels).
  int midiInChannel = 0;
  int midiOutChannel = 0;
  // 1-based channels; stored and shown (the stream uses each device's
  // first channels).
  int audioInLeft = 1;
  int audioInRight = 2;
  int audioOutLeft = 1;
  int audioOutRight = 2;

  bool operator==(const HostSettings&) const = default;
};

bool AudioSettingsEqual(const HostSettings& a, const HostSettings& b);
bool MidiSettingsEqual(const HostSettings& a, const HostSettings& b);

// The record from a settings file's text; a key that is missing takes the
// value that names no device ("Built-in Input", "no input", ...), so that
// the device fallbacks choose on first use.
HostSettings SettingsFromIni(const std::string& text);
// The file's text with every key set from settings; lines of other keys and
// sections in previous (the file as it was) are kept.
std::string SettingsToIni(const HostSettings& settings, const std::string& previous = {});

// The settings file of one user: where it is, and reading and writing it.
class SettingsFile {
 public:
  // Thirteen keys take a few hundred bytes; past this a file is not ours,
  // and reading it whole would stall the start and fill the memory.
  static constexpr std::size_t kMaxFileBytes = 64 * 1024;

  explicit SettingsFile(std::filesystem::path folder) : mFolder(std::move(folder)) {}

  const std::filesystem::path& Folder() const { return mFolder; }
  std::filesystem::path Path() const { return mFolder / kSettingsFileName; }

  // Start-up: creates the folder when it is missing (then nothing is read
  // and settings keeps its values), else reads the file when it exists;
  // then, unless told not to, writes the file so that it holds every key.
  // A file that cannot be read (larger than kMaxFileBytes, unreadable)
  // gives the values of missing keys.
  void Load(HostSettings& settings, bool write = true);
  // Writes every key, keeping the lines of others; a failure is logged and
  // the program runs on with the settings in memory. A file there that
  // cannot be read is first set aside (Refused()); when it cannot be,
  // nothing is written over it in this run.
  bool Save(const HostSettings& settings);
  bool Exists() const;
  // True when the file exists and writing settings would not change it.
  bool Holds(const HostSettings& settings) const;
  const std::optional<RefusedFile>& Refused() const { return mRefused; }

 private:
  // The file's text, or empty when there is none; false when it is there,
  // cannot be read and could not be set aside.
  bool ReadPrevious(std::string& text);

  std::filesystem::path mFolder;
  std::optional<RefusedFile> mRefused;
};

}  // namespace tarn::app
