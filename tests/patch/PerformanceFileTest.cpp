// The Performance document: a Performance with every field away from its
// default written and read back, the document's keys and byte positions, the
// reading of a minimal document, and the refusal of broken documents with
// the output untouched, through memory and through files.
#include "patch/PerformanceFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "patch/PerformanceValidation.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

using nlohmann::json;

// Index into VoiceParams::values. The data checks read it back at offset 13 of each part's
// 104-byte voice block.
constexpr int kOp1ReleaseRate = 13;

using test::ReadText;

// Writes raw bytes with no newline translation, so bad files land on disk exactly as given. Stream
// errors are not checked.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every field of the record away from its default, within what the document
// can carry (the PCED stores assign mode and micro-tune switches as 0 or 1).
Performance UnusualPerformance() {
  Performance p;
  // The layer must keep these counts as they are, while the PCED bytes hold a scaled set whose sum
  // is at most 8, as checked in the key test.
  const uint8_t maxNotes[8] = {8, 6, 4, 3, 2, 1, 1, 5};  // 30, above the TX81Z's 8
  for (int part = 0; part < 8; ++part) {
    PerformancePart& pp = p.common.parts[part];
    pp.maxNotes = maxNotes[part];
    pp.voiceNumber = static_cast<uint8_t>(150 - part);
    pp.receiveChannel = static_cast<uint8_t>(15 - part);
    pp.lowNote = static_cast<uint8_t>(10 + part);
    pp.highNote = static_cast<uint8_t>(100 + part);
    pp.detune = static_cast<uint8_t>(part);
    pp.noteShift = static_cast<uint8_t>(30 + part);
    pp.volume = static_cast<uint8_t>(90 - part);
    pp.outputAssign = static_cast<uint8_t>(part % 4);
    pp.lfoSelect = static_cast<uint8_t>(part % 4);
    pp.microTune = 1;
    // Release rates start at 1 because a rate of 0 is refused when the document is read.
    p.partVoices[part].values[kOp1ReleaseRate] = 1 + part;
    p.partVoices[part].values[CommonParamIndex(0)] = part % 8;  // algorithm
    // Pans run from -90 to 85 in steps of 25, the list the layer test expects.
    p.pan[part] = static_cast<int8_t>(-90 + 25 * part);
    SetPartSourcePath(p.sources[part].path, "Bass/Deep Bass " + std::to_string(part) + ".twv");
    SetPartSourceHardwareName(p.sources[part], "DeepBass " + std::to_string(part));
    // Alternating flags make both true and false read back.
    p.sources[part].edited = part % 2 == 0;
    p.lfoOwn[part] = part % 3 == 0;
  }
  p.common.microTuneTable = 0;
  p.common.assignMode = 1;
  p.common.effectSelect = 3;
  p.common.microTuneKey = 5;
  const char name[] = "Strata  #9";
  std::copy(name, name + 10, p.common.name.begin());
  p.effectData.delayTime = 100;
  p.effectData.delayPitchShift = 30;
  p.effectData.delayFeedback = 5;
  p.effectData.delayLevel = 70;
  p.effectData.panDirection = 1;
  p.effectData.panSelect = 2;
  p.effectData.panRange = 44;
  p.effectData.chordNotes[0] = {24, 28, 31, 49};
  // Both tables are reset before one entry is set in each, so both are valid and data[3] becomes
  // 3. An entry is note * 64 + fine: 60 * 64 + 5 is stored as bytes 60 and 5, and 108 * 64 + 63 as
  // bytes 108 and 63.
  ResetMicroTuneTable(p.tuning, 0);
  ResetMicroTuneTable(p.tuning, 1);
  SetMicroTuneEntry(p.tuning, 0, 0, 60 * 64 + 5);
  SetMicroTuneEntry(p.tuning, 1, 127, 108 * 64 + 63);
  p.controlChangeReceive = 5;
  p.pitchBendReceive = 0;
  p.multiTimbral = false;
  // Entry 0 is 183 and entry 127 is 56.
  for (int i = 0; i < kProgramTableSize; ++i) p.programTable[i] = static_cast<uint8_t>(183 - i);
  return p;
}

// A write failure is recorded, but the document is still returned so the calling test goes on to
// its own checks.
json WriteOrFail(const Performance& performance) {
  json document;
  EXPECT_TRUE(WritePerformanceJson(performance, document));
  return document;
}

TEST(PerformanceFileTest, EveryFieldSurvivesWritingAndReading) {
  const Performance written = UnusualPerformance();
  // Validating first means a failed round trip cannot come from an invalid input.
  ASSERT_TRUE(ValidatePerformance(written));
  const json document = WriteOrFail(written);
  Performance read;
  ASSERT_TRUE(ReadPerformanceJson(document, read));
  EXPECT_EQ(read, written);
}

TEST(PerformanceFileTest, DocumentHoldsTheStatedKeysAndBytePositions) {
  const json document = WriteOrFail(UnusualPerformance());
  std::vector<std::string> keys;
  // nlohmann::json keeps object keys sorted by default, so the key list is compared in sorted
  // order.
  for (const auto& item : document.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"data", "format", "layer", "programTable"}));
  EXPECT_EQ(document.at("format"), 1);

  const json& data = document.at("data");
  // The layout is version byte 0, header bytes 1 to 3, part blocks at 4 + 12 * part, the name at
  // 104, the effect block at 114, voices at 169 in 104-byte blocks, the octave table at 1001 (12 *
  // 2 bytes) and the full table at 1025 (128 * 2 bytes). 1025 + 256 = 1281.
  ASSERT_EQ(data.size(), 1281u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 5);  // control change receive
  EXPECT_EQ(data[2], 0);  // pitch bend receive
  EXPECT_EQ(data[3], 3);  // both tables valid
  // The PCED's parts hold the TX81Z's scaled max notes: eight at most in all.
  int pcedNotes = 0;
  // Max notes sits at offset 0 of each PCED part block.
  for (int part = 0; part < 8; ++part) pcedNotes += data[4 + 12 * part].get<int>();
  EXPECT_LE(pcedNotes, 8);
  // Part 0's receive channel is 15 - 0 = 15, at offset 3 of its block.
  EXPECT_EQ(data[4 + 3], 15);  // part 1 receive channel
  const std::string name = "Strata  #9";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(data[104 + i], static_cast<int>(name[i])) << i;
  EXPECT_EQ(data[114], 100);  // delay time
  EXPECT_EQ(data[118], 2);    // pan select comes before pan direction
  EXPECT_EQ(data[119], 1);
  EXPECT_EQ(data[169 + 13], 1);            // part 1 OP1 release rate
  EXPECT_EQ(data[169 + 104 * 7 + 13], 8);  // part 8 OP1 release rate
  // Part 8's algorithm is 7 % 8 = 7, found at offset 76 of its voice block.
  EXPECT_EQ(data[169 + 104 * 7 + 76], 7);  // part 8 algorithm
  EXPECT_EQ(data[1001], 60);               // octave table C: note, fine
  EXPECT_EQ(data[1002], 5);
  EXPECT_EQ(data[1025 + 254], 108);        // full table key 127
  EXPECT_EQ(data[1025 + 255], 63);

  const json& layer = document.at("layer");
  EXPECT_EQ(layer.at("maxNotes"), json({8, 6, 4, 3, 2, 1, 1, 5}));
  EXPECT_EQ(layer.at("pan"), json({-90, -65, -40, -15, 10, 35, 60, 85}));
  EXPECT_EQ(layer.at("lfoOwn"), json({true, false, false, true, false, false, true, false}));
  EXPECT_EQ(layer.at("multiTimbral"), false);
  EXPECT_EQ(layer.at("voices")[1],
            json({{"edited", false}, {"hardwareName", "DeepBass 1"}, {"path", "Bass/Deep Bass 1.twv"}}));
  EXPECT_EQ(document.at("programTable")[0], 183);
  EXPECT_EQ(document.at("programTable")[127], 56);
}

// When layer and programTable are missing, everything is derived from data. Pans follow output
// assign (1 gives -100, 2 gives 100, 3 and 0 give 0), the 32 max notes are cut to at most 8, and
// the program table is the identity. multiTimbral reads as true, and the LFO flags and sources
// read as defaults.
TEST(PerformanceFileTest, DataAloneReadsWithTheTx81zView) {
  Performance source;
  const uint8_t assigns[8] = {1, 2, 3, 0, 1, 2, 3, 0};
  for (int part = 0; part < 8; ++part) {
    source.common.parts[part].maxNotes = 4;  // 32 in all, shared out to 8
    source.common.parts[part].outputAssign = assigns[part];
    source.lfoOwn[part] = true;
    SetPartSourcePath(source.sources[part].path, "builtin:init");
  }
  source.multiTimbral = false;
  source.programTable[0] = 99;
  json document = WriteOrFail(source);
  document.erase("layer");
  document.erase("programTable");

  Performance read;
  ASSERT_TRUE(ReadPerformanceJson(document, read));
  EXPECT_EQ(read.pan, (std::array<int8_t, 8>{-100, 100, 0, 0, -100, 100, 0, 0}));
  int notes = 0;
  for (const PerformancePart& part : read.common.parts) {
    EXPECT_LE(part.maxNotes, 8);
    notes += part.maxNotes;
  }
  EXPECT_LE(notes, 8);
  EXPECT_EQ(read.programTable, MakeIdentityProgramTable());
  EXPECT_TRUE(read.multiTimbral);
  EXPECT_EQ(read.lfoOwn, (std::array<bool, 8>{}));
  EXPECT_EQ(read.sources, (std::array<PartSource, 8>{}));
}

TEST(PerformanceFileTest, ClearTableFlagsLeaveTheTablesInvalid) {
  json document = WriteOrFail(UnusualPerformance());
  // Clearing the table flags while the tables still hold bytes must leave both tables invalid.
  document["data"][3] = 0;
  Performance read;
  // Parts with micro-tuning on need a table; switch them off first.
  for (int part = 0; part < 8; ++part) document["data"][4 + 12 * part + 11] = 0;
  ASSERT_TRUE(ReadPerformanceJson(document, read));
  EXPECT_FALSE(read.tuning.octaveValid);
  EXPECT_FALSE(read.tuning.fullValid);
}

TEST(PerformanceFileTest, BrokenDocumentsAreRefusedWithTheOutputUntouched) {
  // Each case changes a copy of a valid document written from a default Performance.
  const json valid = WriteOrFail(Performance());
  using Change = void (*)(json&);
  struct Case {
    const char* what;
    Change change;
  };
  const Case cases[] = {
      {"not an object", [](json& d) { d = json::array(); }},
      {"format missing", [](json& d) { d.erase("format"); }},
      {"format 1.0", [](json& d) { d["format"] = 1.0; }},
      {"format 2", [](json& d) { d["format"] = 2; }},
      {"format text", [](json& d) { d["format"] = "1"; }},
      {"data missing", [](json& d) { d.erase("data"); }},
      {"data 1,280 bytes", [](json& d) { d["data"].erase(1280); }},
      {"data 1,282 bytes", [](json& d) { d["data"].push_back(0); }},
      {"data element 1.0", [](json& d) { d["data"][0] = 1.0; }},
      {"data element 256", [](json& d) { d["data"][500] = 256; }},
      {"data element -1", [](json& d) { d["data"][1100] = -1; }},
      {"layout version 2", [](json& d) { d["data"][0] = 2; }},
      {"control change 18", [](json& d) { d["data"][1] = 18; }},
      {"pitch bend 18", [](json& d) { d["data"][2] = 18; }},
      {"table flags 4", [](json& d) { d["data"][3] = 4; }},
      {"PCED byte with bit 7", [](json& d) { d["data"][4] = 128; }},
      {"PCED max notes 9", [](json& d) { d["data"][4] = 9; }},
      {"effect block out of range", [](json& d) { d["data"][116] = 8; }},  // delay feedback 0..7
      {"release rate 16", [](json& d) { d["data"][169 + 13] = 16; }},
      {"release rate 0", [](json& d) { d["data"][169 + 104 * 5 + 13] = 0; }},
      {"octave flag with zero bytes", [](json& d) { d["data"][3] = 1; }},
      {"full flag with zero bytes", [](json& d) { d["data"][3] = 2; }},
      {"program table 127 entries", [](json& d) { d["programTable"].erase(127); }},
      {"program entry 184", [](json& d) { d["programTable"][5] = 184; }},
      {"program table object", [](json& d) { d["programTable"] = json::object(); }},
      {"layer an array", [](json& d) { d["layer"] = json::array(); }},
      {"pan of 7", [](json& d) { d["layer"]["pan"].erase(6); }},
      {"pan 101", [](json& d) { d["layer"]["pan"][2] = 101; }},
      {"pan 0.5", [](json& d) { d["layer"]["pan"][2] = 0.5; }},
      {"max notes 33", [](json& d) { d["layer"]["maxNotes"][0] = 33; }},
      {"max notes sum 33", [](json& d) { d["layer"]["maxNotes"] = json({8, 8, 8, 8, 1, 0, 0, 0}); }},
      {"voices of 9", [](json& d) { d["layer"]["voices"].push_back(json::object()); }},
      {"voice not an object", [](json& d) { d["layer"]["voices"][3] = 1; }},
      {"path of 224 bytes", [](json& d) { d["layer"]["voices"][0]["path"] = std::string(224, 'a'); }},
      {"path a number", [](json& d) { d["layer"]["voices"][0]["path"] = 3; }},
      {"hardware name of 11 bytes", [](json& d) { d["layer"]["voices"][0]["hardwareName"] = "ABCDEFGHIJK"; }},
      {"edited as text", [](json& d) { d["layer"]["voices"][0]["edited"] = "yes"; }},
      {"multiTimbral 1", [](json& d) { d["layer"]["multiTimbral"] = 1; }},
      {"lfoOwn of 7", [](json& d) { d["layer"]["lfoOwn"].erase(0); }},
  };
  // Reading into a copy of a performance far from the defaults shows any partial write as an
  // inequality.
  const Performance sentinel = UnusualPerformance();
  for (const Case& c : cases) {
    json document = valid;
    c.change(document);
    Performance out = sentinel;
    EXPECT_FALSE(ReadPerformanceJson(document, out)) << c.what;
    EXPECT_EQ(out, sentinel) << c.what;
  }
}

TEST(PerformanceFileTest, LimitsJustInsideAreAccepted) {
  json document = WriteOrFail(Performance());
  // These are the limits just inside the refused cases: a 223-byte path, a 10-byte hardware name,
  // max notes summing to 32 with none above 8, and pans of ±100. Unknown keys are ignored.
  document["layer"]["voices"][0]["path"] = std::string(223, 'a');
  document["layer"]["voices"][0]["hardwareName"] = "ABCDEFGHIJ";
  document["layer"]["voices"][1] = json::object();  // every member optional
  document["layer"]["maxNotes"] = json({8, 8, 8, 8, 0, 0, 0, 0});
  document["layer"]["pan"] = json({-100, 100, 0, 0, 0, 0, 0, 0});
  document["unknown"] = "ignored";
  document["effects"] = json::object({{"fx1.type", 0.5}});
  Performance read;
  ASSERT_TRUE(ReadPerformanceJson(document, read));
  EXPECT_EQ(PartSourcePath(read.sources[0]), std::string(223, 'a'));
  EXPECT_EQ(PartSourceHardwareName(read.sources[0]), "ABCDEFGHIJ");
  EXPECT_EQ(read.common.parts[3].maxNotes, 8);
  EXPECT_EQ(read.pan[1], 100);
}

TEST(PerformanceFileTest, InvalidPerformanceIsNotWritten) {
  Performance invalid;
  invalid.pan[0] = 101;
  json out = "untouched";
  // A refused write leaves both the json and the text output unchanged.
  EXPECT_FALSE(WritePerformanceJson(invalid, out));
  EXPECT_EQ(out, "untouched");
  std::string text = "untouched";
  EXPECT_FALSE(WritePerformanceJsonText(invalid, json::error_handler_t::replace, text));
  EXPECT_EQ(text, "untouched");
}

// The host state writes the document as text without building it: the text
// must be the document's compact dump, byte for byte.
TEST(PerformanceFileTest, TextIsTheDocumentsCompactDump) {
  Performance named = UnusualPerformance();
  // Quotes, a backslash, valid UTF-8 and the invalid bytes 0xFF 0xFE exercise both error handlers.
  SetPartSourcePath(named.sources[2].path, "Quotes/\"Lead\" \\ caf\xC3\xA9.twv");
  SetPartSourceHardwareName(named.sources[5], "Bad\xFF\xFEname");
  for (const Performance& performance : {Performance(), UnusualPerformance(), named}) {
    for (const auto strings : {json::error_handler_t::replace, json::error_handler_t::ignore}) {
      std::string text;
      ASSERT_TRUE(WritePerformanceJsonText(performance, strings, text));
      // The text must equal dump(-1, ' ', false, handler): compact, and with non-ASCII characters
      // not escaped.
      EXPECT_EQ(text, WriteOrFail(performance).dump(-1, ' ', false, strings));
    }
  }
}

TEST(PerformanceFileTest, FilesRoundTripAndRefuseBadContentKeepingTheOldFile) {
  test::TempDir dir;
  const auto path = dir.Path() / "Strata.twp";
  const Performance written = UnusualPerformance();
  const json effects = json::object({{"fx1.type", 0.5}});
  std::string error;
  // The save also stores the effects object and a volume in dB, which come back inside the loaded
  // document.
  ASSERT_TRUE(SavePerformanceFile(path, written, effects, -2.5, error)) << error;

  const std::string text = ReadText(path);
  // Saved files are indented by two spaces, begin with the data array, and end with a newline.
  EXPECT_EQ(text.rfind("{\n  \"data\": [\n    1,\n    5,\n", 0), 0u) << text.substr(0, 40);
  EXPECT_EQ(text.back(), '\n');
  Performance read;
  json document;
  ASSERT_TRUE(LoadPerformanceFile(path, read, document, error)) << error;
  EXPECT_EQ(read, written);
  EXPECT_EQ(document.at("effects"), effects);
  EXPECT_EQ(document.at("patch"), json({{"volumeDb", -2.5}}));

  // A refused save leaves the good file alone.
  Performance invalid;
  invalid.controlChangeReceive = 18;
  // An invalid Performance is refused with a fixed message, and the good file is left byte for
  // byte as it was.
  EXPECT_FALSE(SavePerformanceFile(path, invalid, effects, 0.0, error));
  EXPECT_EQ(error, "No valid Performance is loaded");
  EXPECT_EQ(ReadText(path), text);

  struct BadFile {
    const char* what;
    std::string content;
    const char* messageStart;
  };
  // The message prefix tells a parse failure apart from content that parses but does not form a
  // valid Performance.
  const BadFile bad[] = {
      {"truncated", text.substr(0, text.size() / 2), "Failed to parse JSON: "},
      {"not JSON", "this is not json", "Failed to parse JSON: "},
      {"out of range", [&] { json d = json::parse(text); d["data"][1] = 18; return d.dump(); }(),
       "Invalid or incomplete Performance state"},
      {"not a Performance", "{\"format\": 1}", "Invalid or incomplete Performance state"},
  };
  for (const BadFile& b : bad) {
    const auto badPath = dir.Path() / "bad.twp";
    WriteText(badPath, b.content);
    Performance out = Performance();
    json outDocument = "untouched";
    error.clear();
    EXPECT_FALSE(LoadPerformanceFile(badPath, out, outDocument, error)) << b.what;
    EXPECT_EQ(error.rfind(b.messageStart, 0), 0u) << b.what << ": " << error;
    // A failed load leaves both the Performance and the document output as they were before the
    // call.
    EXPECT_EQ(out, Performance()) << b.what;
    EXPECT_EQ(outDocument, "untouched") << b.what;
  }
  Performance out;
  json outDocument;
  // A path that does not exist fails with its own message prefix.
  EXPECT_FALSE(LoadPerformanceFile(dir.Path() / "missing.twp", out, outDocument, error));
  EXPECT_EQ(error.rfind("Failed to open file: ", 0), 0u) << error;
}

}  // namespace
}  // namespace tarn
