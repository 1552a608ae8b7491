/*
 * Maps the record to the file through one table, Keys. Each entry names a section and a key, how
 * the value is written, the value taken for a missing key, and a member pointer to the text or
 * number field it stands for. SettingsFromIni and SettingsToIni walk that table in order over an
 * IniFile, so a field is added by adding one entry. SettingsFile handles the file on disk. Load
 * reads it at start-up. Save merges the record into the file's current text and writes it through
 * WriteFileAtomically. Before anything is written over a file that cannot be read, that file is
 * set aside through mRefused.
 */
#include "app/HostSettings.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "app/IniFile.h"
#include "core/base/FileIo.h"
#include "core/base/Log.h"

namespace tarn::app {

namespace {

// kUnsigned writes the number cast to unsigned, so -1 is written as 4294967295; ParseIniInt reads
// that back as -1.
enum class Format { kText, kUnsigned, kSigned };

struct Key {
  const char* section;
  const char* name;
  Format format;
  const char* missing;  // the value taken when the key is not in the file
  // Exactly one of text and number is set. SettingsFromIni chooses by text and SettingsToIni by
  // format, so a kText entry must carry text and every other entry must carry number.
  std::string HostSettings::*text = nullptr;
  int HostSettings::*number = nullptr;
};

// In the order the file is read and written.
const std::vector<Key>& Keys() {
  // Built on the first call and kept. For a file that lacks them, keys are appended in this order.
  static const std::vector<Key> keys = {
      {"audio", "driver", Format::kUnsigned, "0", nullptr, &HostSettings::driverType},
      {"audio", "indev", Format::kText, "Built-in Input", &HostSettings::audioInDevice, nullptr},
      {"audio", "outdev", Format::kText, "Built-in Output", &HostSettings::audioOutDevice, nullptr},
      {"audio", "in1", Format::kUnsigned, "1", nullptr, &HostSettings::audioInLeft},
      {"audio", "in2", Format::kUnsigned, "2", nullptr, &HostSettings::audioInRight},
      {"audio", "out1", Format::kUnsigned, "1", nullptr, &HostSettings::audioOutLeft},
      {"audio", "out2", Format::kUnsigned, "2", nullptr, &HostSettings::audioOutRight},
      {"audio", "buffer", Format::kSigned, "512", nullptr, &HostSettings::bufferSize},
      {"audio", "sr", Format::kSigned, "44100", nullptr, &HostSettings::sampleRate},
      {"midi", "indev", Format::kText, "no input", &HostSettings::midiInDevices, nullptr},
      {"midi", "outdev", Format::kText, kNoMidiOutput, &HostSettings::midiOutDevice, nullptr},
      {"midi", "inchan", Format::kUnsigned, "0", nullptr, &HostSettings::midiInChannel},
      {"midi", "outchan", Format::kUnsigned, "0", nullptr, &HostSettings::midiOutChannel},
  };
  return keys;
}

}  // namespace

// Only the fields that shape the audio stream are compared; MidiSettingsEqual covers the MIDI
// ones.
bool AudioSettingsEqual(const HostSettings& a, const HostSettings& b) {
  return a.driverType == b.driverType && a.audioInDevice == b.audioInDevice && a.audioOutDevice == b.audioOutDevice &&
         a.sampleRate == b.sampleRate && a.bufferSize == b.bufferSize && a.audioInLeft == b.audioInLeft &&
         a.audioInRight == b.audioInRight && a.audioOutLeft == b.audioOutLeft && a.audioOutRight == b.audioOutRight;
}

bool MidiSettingsEqual(const HostSettings& a, const HostSettings& b) {
  return a.midiInDevices == b.midiInDevices && a.midiOutDevice == b.midiOutDevice &&
         a.midiInChannel == b.midiInChannel && a.midiOutChannel == b.midiOutChannel;
}

HostSettings SettingsFromIni(const std::string& text) {
  const IniFile file = IniFile::Parse(text);
  HostSettings settings;
  for (const Key& key : Keys()) {
    // A missing key or section takes the table's value, not the struct's default: an empty file
    // gives audioInDevice "Built-in Input" rather than "Default Device".
    const std::string value = file.Get(key.section, key.name).value_or(key.missing);
    if (key.text != nullptr) {
      settings.*key.text = value;
    } else {
      // A malformed number reads as its leading digits or as 0: "48k" gives 48 and "abc" gives 0.
      settings.*key.number = ParseIniInt(value);
    }
  }
  return settings;
}

std::string SettingsToIni(const HostSettings& settings, const std::string& previous) {
  // Starting from the previous text keeps unknown sections, keys and comments; each Set then
  // replaces a known key's line where it stands.
  IniFile file = IniFile::Parse(previous);
  for (const Key& key : Keys()) {
    switch (key.format) {
      case Format::kText:
        file.Set(key.section, key.name, settings.*key.text);
        break;
      case Format::kUnsigned:
        file.Set(key.section, key.name, std::to_string(static_cast<unsigned>(settings.*key.number)));
        break;
      case Format::kSigned:
        file.Set(key.section, key.name, std::to_string(settings.*key.number));
        break;
    }
  }
  return file.Text();
}

void SettingsFile::Load(HostSettings& settings, bool write) {
  std::error_code error;
  // The error_code forms keep filesystem failures from throwing; a failed check counts as no
  // folder.
  if (!std::filesystem::is_directory(mFolder, error)) {
    if (!write) return;
    // A failure here is only logged and the run goes on; nothing is read, so settings keeps the
    // values it came in with.
    std::filesystem::create_directories(mFolder, error);
    if (error) Log("Settings: cannot create '%s': %s", PathToUtf8(mFolder).c_str(), error.message().c_str());
  } else {
    std::vector<uint8_t> bytes;
    std::string readError;
    if (std::filesystem::exists(Path(), error)) {
      // A file that cannot be read counts as one without keys (the write
      // below sets it aside first).
      if (!ReadFileBytes(Path(), bytes, readError, kMaxFileBytes) && !write) Log("Settings: %s", readError.c_str());
      settings = SettingsFromIni(std::string(bytes.begin(), bytes.end()));
    }
  }
  if (write) Save(settings);
}

bool SettingsFile::ReadPrevious(std::string& text) {
  std::error_code exists;
  // No file gives empty text, so SettingsToIni builds every section anew.
  if (!std::filesystem::exists(Path(), exists)) return true;
  std::vector<uint8_t> bytes;
  std::string error;
  if (ReadFileBytes(Path(), bytes, error, kMaxFileBytes)) {
    text.assign(bytes.begin(), bytes.end());
    return true;
  }
  // The user's file is kept beside the one written now.
  mRefused.emplace(Path(), error);
  return SetAsideBeforeWriting(mRefused, "Settings: ");
}

bool SettingsFile::Save(const HostSettings& settings) {
  std::string previous;
  // The order matters: a file refused earlier is set aside before this write, and only then is the
  // current file read as the base to merge into.
  if (!SetAsideBeforeWriting(mRefused, "Settings: ") || !ReadPrevious(previous)) return false;
  const std::string text = SettingsToIni(settings, previous);
  std::string error;
  // On failure the record remains only in memory.
  if (!WriteFileAtomically(Path(), text, error)) {
    Log("Settings: cannot write '%s': %s", PathToUtf8(Path()).c_str(), error.c_str());
    return false;
  }
  return true;
}

bool SettingsFile::Exists() const {
  std::error_code error;
  return std::filesystem::exists(Path(), error);
}

bool SettingsFile::Holds(const HostSettings& settings) const {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(Path(), bytes, error, kMaxFileBytes)) return false;
  const std::string text(bytes.begin(), bytes.end());
  // Rewrites the file's own text with settings and compares the result. Any difference means a
  // save would change the file. A file with CR LF line ends, or with no final line break, never
  // matches, because Text always writes LF after every line.
  return SettingsToIni(settings, text) == text;
}

}  // namespace tarn::app
