/*
 * Tests the standalone's settings file. Load creates the folder and writes a complete file when
 * none exists, and fills in missing keys while keeping foreign lines. It sets aside a file far
 * larger than its keys instead of reading it. Round trips through SettingsToIni and
 * SettingsFromIni check that values survive, how integers are parsed, and how the audio and MIDI
 * equality groups split. Each fixture test works in its own folder under the temp directory,
 * removed before and after it.
 */
#include "app/HostSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tarn::app {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  // Binary mode, so line endings are compared byte for byte against the expected text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SettingsFolder : public ::testing::Test {
 protected:
  // Process id plus test name keeps parallel runs and separate tests out of each other's folders;
  // a leftover from an earlier run is removed first.
  SettingsFolder()
      : mRoot(std::filesystem::temp_directory_path() /
              ("tarnwick-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(mRoot);
  }
  ~SettingsFolder() override { std::filesystem::remove_all(mRoot); }
  std::filesystem::path mRoot;
};

// The file exactly as a first start writes it: both sections, the keys in
// their order, the values of a new host.
constexpr const char* kFirstStartFile =
    "[audio]\n"
    "driver=0\n"
    "indev=Default Device\n"
    "outdev=Default Device\n"
    "in1=1\n"
    "in2=2\n"
    "out1=1\n"
    "out2=2\n"
    "buffer=512\n"
    "sr=44100\n"
    "[midi]\n"
    "indev=off\n"
    "outdev=off\n"
    "inchan=0\n"
    "outchan=0\n";

TEST_F(SettingsFolder, FirstStartCreatesTheFolderAndWritesTheValuesOfANewHost) {
  // The subfolder does not exist yet, so Load has to create it before writing settings.ini.
  SettingsFile file(mRoot / "Tarnwick");
  HostSettings settings;
  file.Load(settings);
  EXPECT_EQ(settings, HostSettings{});
  EXPECT_EQ(ReadText(mRoot / "Tarnwick" / "settings.ini"), kFirstStartFile);
}

TEST_F(SettingsFolder, FolderWithoutFileReadsNothingAndWritesTheFile) {
  std::filesystem::create_directories(mRoot);
  SettingsFile file(mRoot);
  HostSettings settings;
  file.Load(settings);
  EXPECT_EQ(settings, HostSettings{});
  EXPECT_EQ(ReadText(file.Path()), kFirstStartFile);
}

TEST_F(SettingsFolder, MissingKeysTakeValuesThatNameNoDeviceAndTheFileIsCompleted) {
  std::filesystem::create_directories(mRoot);
  SettingsFile file(mRoot);
  // "[Audio]" and "SR = 48000" check that section and key match despite case and blanks; the
  // comment line and the foreign [other] section must survive the rewrite.
  WriteText(file.Path(), "; kept\n[Audio]\nSR = 48000\nbuffer=100\n\n[other]\nx=1\n");
  HostSettings settings;
  file.Load(settings);
  HostSettings expected;
  expected.audioInDevice = "Built-in Input";
  expected.audioOutDevice = "Built-in Output";
  expected.midiInDevices = "no input";
  expected.midiOutDevice = "no output";
  expected.sampleRate = 48000;
  expected.bufferSize = 100;  // any size is kept as it is
  EXPECT_EQ(settings, expected);
  const std::string text = ReadText(file.Path());
  // rfind at position 0 tests for a prefix: the present keys come first, normalised to "sr", and
  // the missing keys are appended after them in the section.
  EXPECT_EQ(text.rfind("; kept\n[Audio]\nsr=48000\nbuffer=100\ndriver=0\n", 0), 0u) << text;
  EXPECT_NE(text.find("[other]\nx=1\n"), std::string::npos) << text;
  EXPECT_EQ(SettingsFromIni(text), expected);
}

// A settings file far larger than its keys (one of 100 MB took 85 s and
// 612 MB to read whole, and was written back whole) is refused unread: the
// program starts with the values of missing keys and keeps the file beside
// the one it writes; a run that writes nothing (a screenshot beside a
// running program) leaves it where it is.
TEST_F(SettingsFolder, AFileFarLargerThanItsKeysIsRefusedUnreadAndKept) {
  std::filesystem::create_directories(mRoot);
  SettingsFile file(mRoot);
  WriteText(file.Path(), "[audio]\nsr=48000\n");
  // 100 << 20 is 104857600 bytes, far past the 65536 the refusal message names; resize_file pads
  // the short text with zero bytes.
  constexpr std::uintmax_t kLarge = 100u << 20;
  std::filesystem::resize_file(file.Path(), kLarge);
  const HostSettings missingKeys = SettingsFromIni("");

  SettingsFile reader(mRoot);
  HostSettings read;
  // With false, Load only reads: the file keeps its full size and no refusal is recorded.
  reader.Load(read, false);
  EXPECT_EQ(read, missingKeys);
  EXPECT_EQ(std::filesystem::file_size(file.Path()), kLarge);
  EXPECT_FALSE(reader.Refused().has_value());

  HostSettings settings;
  // A normal Load moves the large file to settings.damaged.ini and writes a fresh file with the
  // values of missing keys.
  file.Load(settings);
  EXPECT_EQ(settings, missingKeys);
  const std::filesystem::path aside = mRoot / "settings.damaged.ini";
  ASSERT_TRUE(std::filesystem::exists(aside));
  EXPECT_EQ(std::filesystem::file_size(aside), kLarge);
  EXPECT_EQ(ReadText(file.Path()), SettingsToIni(missingKeys));
  ASSERT_TRUE(file.Refused().has_value());
  EXPECT_EQ(file.Refused()->Text(), "Failed to read file: " + file.Path().string() + " (" + std::to_string(kLarge) +
                                        " bytes, more than the 65536 it may hold); the file was set aside as " +
                                        aside.string());
  EXPECT_TRUE(file.Save(settings)) << "later saves write the program's own file";
}

TEST(HostSettingsFile, ValuesSurviveAWriteAndARead) {
  struct Case {
    const char* what;
    HostSettings settings;
  };
  HostSettings longNames;
  // A 300-byte name and a tab inside a value check that long names and inner whitespace come back
  // unchanged.
  longNames.audioOutDevice = std::string(300, 'x') + " Output";
  longNames.midiInDevices = std::string(120, 'a') + "\t" + std::string(120, 'b');
  HostSettings blanks;
  // Leading and trailing blanks and quotes belong to the value; the parser must not trim or strip
  // them.
  blanks.audioOutDevice = " Speakers (after a colon) ";
  blanks.audioInDevice = "\"quoted\"";
  HostSettings numbers;
  numbers.driverType = 2;
  numbers.sampleRate = 96000;
  numbers.bufferSize = 1000;
  numbers.midiInChannel = 16;
  numbers.midiOutChannel = 3;
  numbers.audioInLeft = 7;
  numbers.audioInRight = 8;
  numbers.audioOutLeft = 3;
  numbers.audioOutRight = 4;
  HostSettings utf8;
  utf8.midiOutDevice = "MIDI \xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88 1";
  const Case cases[] = {{"defaults", HostSettings{}}, {"names over 99 bytes", longNames},
                        {"blank and quoted ends", blanks}, {"numbers", numbers}, {"UTF-8", utf8}};
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsFromIni(SettingsToIni(c.settings)), c.settings) << c.what;
  }
}

TEST(HostSettingsFile, IntegersAreReadAsTheirLeadingDigits) {
  struct Case {
    const char* text;
    int value;
  };
  // "12abc" stops at the first non-digit, text without digits gives 0, and "4294967295" reads back
  // as -1.
  const Case cases[] = {{"48000", 48000}, {" 256 ", 256}, {"-5", -5}, {"+7", 7},
                        {"12abc", 12},    {"abc", 0},     {"", 0},    {"4294967295", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsFromIni(std::string("[audio]\nbuffer=") + c.text + "\n").bufferSize, c.value) << c.text;
  }
  HostSettings negative;
  negative.driverType = -1;
  negative.bufferSize = -1;
  const std::string text = SettingsToIni(negative);
  // The driver type is written as unsigned decimal and the buffer size as signed, yet both read
  // back as -1.
  EXPECT_NE(text.find("driver=4294967295\n"), std::string::npos);  // unsigned decimal
  EXPECT_NE(text.find("buffer=-1\n"), std::string::npos);          // signed decimal
  EXPECT_EQ(SettingsFromIni(text), negative);
}

TEST(HostSettingsFile, EqualityGroups) {
  HostSettings a;
  HostSettings audio = a;
  // Each change touches one group only, so exactly one of the two equality checks fails for it.
  audio.audioOutRight = 5;
  HostSettings midi = a;
  midi.midiOutChannel = 2;
  EXPECT_FALSE(AudioSettingsEqual(a, audio));
  EXPECT_TRUE(MidiSettingsEqual(a, audio));
  EXPECT_TRUE(AudioSettingsEqual(a, midi));
  EXPECT_FALSE(MidiSettingsEqual(a, midi));
}

}  // namespace
}  // namespace tarn::app
