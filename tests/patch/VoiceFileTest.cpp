// Voice documents: every field written and read back (through the plug-in's
// parameters, through a VoiceParams and through a file), the tolerant readers'
// rounding, clamping and defaults, names cut to 10 bytes at a character
// boundary, the bank-state patch member, the TX81Z name, and the Init voice.
#include "patch/VoiceFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/base/JsonIo.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

using nlohmann::json;

// Indexes into the voice values that the reader cases below check.
constexpr int kOp1OutputLevel = 7;
constexpr int kOp1ReleaseRate = 13;
constexpr int kOp2OutputLevel = 26;
constexpr int kTranspose = 100;

// The plug-in's parameters 0..151 as real values: 0..103 the voice rows
// (step 1), 106 "Patch Volume" -12..12 dB (step 0.5), the effect ones 0..1
// with the default 0.25.
class FakeParams : public VoiceParamAccess {
 public:
  // Starts every parameter at its default, so a new FakeParams is the default patch.
  FakeParams() {
    for (int i = 0; i < 152; ++i) real[i] = Default(i);
  }

  // Voice rows default to their voice default, the volume to 0 dB, and every other parameter to
  // 0.25.
  double Default(int index) const {
    if (index < kVoiceParamCount) return VoiceParamDefault(index);
    return index == kPatchVolumeParam ? 0.0 : 0.25;
  }
  // A step of 1 keeps voice values whole and moves the volume in 0.5 dB; a step of 0 leaves effect
  // values unrounded.
  double Step(int index) const {
    if (index < kVoiceParamCount) return 1.0;
    return index == kPatchVolumeParam ? 0.5 : 0.0;
  }

  double RealValue(int index) const override { return real[index]; }
  double Minimum(int index) const override {
    if (index < kVoiceParamCount) return VoiceParamMin(index);
    return index == kPatchVolumeParam ? -12.0 : 0.0;
  }
  double Maximum(int index) const override {
    if (index < kVoiceParamCount) return VoiceParamMax(index);
    return index == kPatchVolumeParam ? 12.0 : 1.0;
  }
  // Clamps, rounds to the step, then maps into 0..1: a volume of −4.5 gives (−4.5 + 12) / 24 =
  // 0.3125, and an output level of 99 on 0..99 gives 1.0.
  double ToNormalized(int index, double value) const override {
    double r = std::clamp(value, Minimum(index), Maximum(index));
    if (Step(index) > 0.0) r = std::round(r / Step(index)) * Step(index);
    return (r - Minimum(index)) / (Maximum(index) - Minimum(index));
  }
  double NormalizedValue(int index) const override { return ToNormalized(index, real[index]); }
  double NormalizedDefault(int index) const override { return ToNormalized(index, Default(index)); }
  // The inverse of that map without rounding, so a value produced by ToNormalized restores the
  // stepped real value.
  void SetNormalizedFromUi(int index, double normalized) override {
    real[index] = Minimum(index) + normalized * (Maximum(index) - Minimum(index));
  }
  void ResetActiveEffects() override {}
  double PatchVolumeDb() const override { return real[kPatchVolumeParam]; }
  double PatchVolumeDefaultDb() const override { return 0.0; }
  // Clamps to ±12 dB and records the normalized volume under the key of the patch volume's index.
  void SetPatchVolumeDb(double db, json* record) override {
    real[kPatchVolumeParam] = std::clamp(db, -12.0, 12.0);
    if (record != nullptr) (*record)["106"] = NormalizedValue(kPatchVolumeParam);
  }
  bool FxChainLocked() const override { return false; }

  // Real values by parameter index: 0..103 the voice, 106 the volume and 107..151 the effects; 104
  // and 105 stay at 0.25 and belong to no document member.
  std::array<double, 152> real{};
};

// Every voice value away from its default, every effect value and the
// patch volume too.
void MakeUnusual(FakeParams& params) {
  // Takes the maximum unless that is the default, in which case it takes the minimum, so every
  // voice value with more than one allowed value differs from its default.
  for (int i = 0; i < kVoiceParamCount; ++i) {
    params.real[i] = VoiceParamDefault(i) == VoiceParamMax(i) ? VoiceParamMin(i) : VoiceParamMax(i);
  }
  // Gives each effect its own value, from 7/64 at index 107 up to 51/64 at 151, so a member
  // written under the wrong key would show.
  for (int i = 107; i < 152; ++i) params.real[i] = (i - 100) / 64.0;
  params.real[kPatchVolumeParam] = -4.5;
}

TEST(VoiceFileTest, DocumentHoldsTheStatedMembers) {
  FakeParams params;
  MakeUnusual(params);
  const json document = WriteVoiceFile(params, "Brass 1");
  std::vector<std::string> keys;
  for (const auto& item : document.items()) keys.push_back(item.key());
  // Keys come back in alphabetical order because the JSON object keeps its members sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"createdWith", "effects", "format", "formatVersion", "kind", "name",
                                            "patch", "voice"}));
  EXPECT_EQ(document["createdWith"], json({{"name", "Tarnwick"}, {"version", "1.0.0"}}));
  EXPECT_EQ(document["format"], "com.tarnwick.voice");
  EXPECT_EQ(document["formatVersion"], 1);
  EXPECT_EQ(document["kind"], "voice");
  EXPECT_EQ(document["name"], "Brass 1");
  EXPECT_EQ(document["patch"], json({{"volumeDb", -4.5}}));
  EXPECT_TRUE(document["patch"]["volumeDb"].is_number_float());
  EXPECT_EQ(document["effects"].size(), 45u);
  // fx1.type is parameter 107, which MakeUnusual set to 7/64.
  EXPECT_EQ(document["effects"]["fx1.type"], 7 / 64.0);
  const json& voice = document["voice"];
  ASSERT_EQ(voice.size(), 104u);
  EXPECT_EQ(voice["op1.output_level"], 0);  // default 99, so written as the minimum
  EXPECT_EQ(voice["op1.release_rate"], 1);
  EXPECT_EQ(voice["voice.algorithm"], 7);
  EXPECT_EQ(voice["voice.foot_volume"], 0);
  // Voice values are written as JSON integers, while the volume stays a float.
  EXPECT_TRUE(voice["voice.transpose"].is_number_integer());
}

TEST(VoiceFileTest, EveryFieldSurvivesAFileRoundTrip) {
  FakeParams written;
  MakeUnusual(written);
  test::TempDir dir;
  const auto path = dir.Path() / "Brass.twv";
  std::string error;
  ASSERT_TRUE(WriteJsonFile(path, WriteVoiceFile(written, "Brass"), error)) << error;

  json document;
  ASSERT_TRUE(LoadVoiceFile(path, document, error)) << error;
  FakeParams read;
  json record = json::object();
  // Each apply returns how many parameters it set and adds each one's normalized value to record,
  // which ends with 104 voice entries, 45 effect entries and 1 volume entry.
  EXPECT_EQ(ApplyVoiceJson(read, document["voice"], record), 104);
  EXPECT_EQ(ApplyEffectsJson(read, document["effects"], record), 45);
  read.SetPatchVolumeDb(VoiceDocumentVolume(read, document), &record);
  for (int i = 0; i < 152; ++i) {
    // 104 and 105 belong to no document member, so they are skipped.
    if (i == 104 || i == 105) continue;
    EXPECT_NEAR(read.real[i], written.real[i], 1e-12) << i;
  }
  EXPECT_EQ(record.size(), 104u + 45u + 1u);
  EXPECT_EQ(ReadVoiceJson(document["voice"]), VoiceParamsFromParams(written));
}

TEST(VoiceFileTest, ReadersRoundClampAndFallBack) {
  struct Case {
    const char* key;
    json value;
    int index;
    int expected;
  };
  // Out-of-range values clamp, fractions round with halves going up (98.5 to 99, 24.5 to 25), a
  // negative transpose ends at 0, and a string or null falls back to the default 99.
  const Case cases[] = {
      {"op1.release_rate", 0, kOp1ReleaseRate, 1},
      {"op1.output_level", 150, kOp1OutputLevel, 99},
      {"op2.output_level", 98.5, kOp2OutputLevel, 99},
      {"op2.output_level", 98.4, kOp2OutputLevel, 98},
      {"voice.transpose", -0.5, kTranspose, 0},
      {"voice.transpose", 24.5, kTranspose, 25},
      {"op1.output_level", "50", kOp1OutputLevel, 99},
      {"op1.output_level", nullptr, kOp1OutputLevel, 99},
  };
  for (const Case& c : cases) {
    const json voice = {{c.key, c.value}};
    EXPECT_EQ(ReadVoiceJson(voice).values[c.index], c.expected) << c.key << " " << c.value.dump();

    FakeParams params;
    MakeUnusual(params);
    json record = json::object();
    // ApplyVoiceJson gives the same result over MakeUnusual's values, so a bad member resets that
    // parameter to its default instead of keeping the current value.
    ApplyVoiceJson(params, voice, record);
    EXPECT_EQ(params.real[c.index], c.expected) << c.key << " " << c.value.dump();
  }
  // A voice member that is not an object reads as the default voice.
  EXPECT_EQ(ReadVoiceJson(json::array({1, 2})), VoiceParams());
}

TEST(VoiceFileTest, MissingVoiceLoadsTheDefaultVoice) {
  FakeParams params;
  MakeUnusual(params);
  json record = json::object();
  // An empty voice still sets all 104 parameters, each to its default, and records every one of
  // them.
  EXPECT_EQ(ApplyVoiceJson(params, json::object(), record), 104);
  for (int i = 0; i < kVoiceParamCount; ++i) {
    EXPECT_EQ(params.real[i], VoiceParamDefault(i)) << i;
    EXPECT_TRUE(record.contains(std::to_string(i))) << i;
  }
  EXPECT_EQ(record.size(), 104u);
  EXPECT_EQ(record["7"], 1.0);  // output level 99 of 0..99
  EXPECT_NE(params.real[107], 0.25);  // effects untouched
}

TEST(VoiceFileTest, ApplyVoiceParamsSetsGivenValuesClamped) {
  FakeParams params;
  std::array<int32_t, kVoiceParamCount> values = VoiceParams().values;
  values[kOp1OutputLevel] = 40;
  values[kOp1ReleaseRate] = 0;
  json record = json::object();
  // ApplyVoiceParams clamps the way the JSON reader does: a release rate of 0 becomes its minimum
  // of 1, while 40 passes as given.
  EXPECT_EQ(ApplyVoiceParams(params, values, record), 104);
  EXPECT_EQ(params.real[kOp1OutputLevel], 40);
  EXPECT_EQ(params.real[kOp1ReleaseRate], 1);
  EXPECT_EQ(record.size(), 104u);
}

TEST(VoiceFileTest, RecognisesOnlyVoiceDocuments) {
  struct Case {
    json document;
    bool isVoice;
  };
  // Only the exact format string together with kind "voice" counts; formatVersion and createdWith
  // are not checked, and arrays or plain strings are refused.
  const Case cases[] = {
      {{{"format", "com.tarnwick.voice"}, {"kind", "voice"}}, true},
      {{{"format", "com.tarnwick.voice"}, {"kind", "voice"}, {"formatVersion", 2},
        {"createdWith", {{"name", "Tarnwick"}, {"version", "0.1.0"}}}},
       true},
      {{{"format", "com.tarnwick.voice"}, {"kind", "performance"}}, false},
      {{{"format", "com.tarnwick.voices"}, {"kind", "voice"}}, false},
      {{{"format", "com.tarnwick.voice"}}, false},
      {{{"format", 1}, {"kind", "voice"}}, false},
      {json::array({"com.tarnwick.voice", "voice"}), false},
      {json("voice"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsVoiceDocument(c.document), c.isVoice) << c.document.dump();
}

TEST(VoiceFileTest, VolumeFallsBackAndIsClamped) {
  FakeParams params;
  struct Case {
    json document;
    double volume;
  };
  // A missing patch, a non-object patch or a non-number volumeDb all fall back to 0 dB; numbers,
  // whole or not, clamp to −12..12.
  const Case cases[] = {
      {json::object(), 0.0},
      {{{"patch", {{"volumeDb", "3"}}}}, 0.0},
      {{{"patch", 3}}, 0.0},
      {{{"patch", {{"volumeDb", 1000}}}}, 12.0},
      {{{"patch", {{"volumeDb", -13.5}}}}, -12.0},
      {{{"patch", {{"volumeDb", -3.5}}}}, -3.5},
      {{{"patch", {{"volumeDb", 5}}}}, 5.0},
  };
  for (const Case& c : cases) EXPECT_EQ(VoiceDocumentVolume(params, c.document), c.volume) << c.document.dump();
}

TEST(VoiceFileTest, NamesAreCutToTenBytesAtACharacterBoundary) {
  FakeParams params;
  struct Case {
    const char* given;
    const char* written;
  };
  // Bytes are counted, not characters: "Kl", the two-byte ä and "nge " fill 8 bytes, so the
  // three-byte euro sign would need bytes 9 to 11 and is dropped; in the last case l lands exactly
  // on byte 10.
  const Case cases[] = {
      {"Sixteen Byte Nam", "Sixteen By"},
      {"", ""},
      {"Kl\xC3\xA4nge \xE2\x82\xACuro", "Kl\xC3\xA4nge "},         // the euro sign would straddle byte 10
      {"B\xC3\xA4sse \xC3\x96lig", "B\xC3\xA4sse \xC3\x96l"},       // exactly 10 bytes
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const json document = WriteVoiceFile(params, c.given);
    EXPECT_EQ(document["name"], c.written) << c.given;
    // The document stays valid UTF-8 and survives a file.
    const auto path = dir.Path() / "named.twv";
    std::string error;
    ASSERT_TRUE(WriteJsonFile(path, document, error)) << error;
    json read;
    ASSERT_TRUE(LoadVoiceFile(path, read, error)) << error;
    EXPECT_EQ(read["name"], c.written);
  }
}

TEST(VoiceFileTest, OtherVoicesAreWrittenAsGivenWithDefaultEffects) {
  FakeParams params;
  MakeUnusual(params);  // live settings must not leak into the document
  VoiceParams voice;
  voice.values[0] = 5;  // outside the operator switch's 0..1
  voice.values[kOp1OutputLevel] = 42;
  // The document takes the given voice rather than the live params, with no clamping on write: the
  // switch value 5 is kept and only becomes 1 when read back, while the effects get each
  // parameter's default and the volume 0 dB.
  const json document = WriteVoiceFileFromParams(params, voice, "Part 3");
  EXPECT_EQ(document["voice"]["op1.operator_enable"], 5);
  EXPECT_EQ(document["voice"]["op1.output_level"], 42);
  EXPECT_EQ(document["patch"], json({{"volumeDb", 0.0}}));
  for (const auto& item : document["effects"].items()) EXPECT_EQ(item.value(), 0.25) << item.key();
  EXPECT_EQ(ReadVoiceJson(document["voice"]).values[0], 1);
}

TEST(VoiceFileTest, BankStatePatchMemberIsReplacedOnOneLine) {
  std::mutex mutex;
  const json fileRef = {{"name", "B\xC3\xA4ss"}, {"path", "Bass/B\xC3\xA4ss.twv"}};
  struct Case {
    std::string stored;
    std::string expected;
  };
  // Text that is empty, not JSON or not an object comes back unchanged; an object has its patch
  // member replaced or added and is rewritten compact, so its spacing is lost; the deep case is
  // left exactly as stored.
  const Case cases[] = {
      {"", ""},
      {"not json", "not json"},
      {"[1, 2]", "[1, 2]"},
      {"{\"other\": [1, 2],\n \"patch\": {\"name\": \"Old\"}}",
       "{\"other\":[1,2],\"patch\":{\"name\":\"B\xC3\xA4ss\",\"path\":\"Bass/B\xC3\xA4ss.twv\"}}"},
      {"{}", "{\"patch\":{\"name\":\"B\xC3\xA4ss\",\"path\":\"Bass/B\xC3\xA4ss.twv\"}}"},
      // Nested deep enough that the JSON library's writer overflows the stack.
      {"{\"patch\":{},\"deep\":" + std::string(200000, '[') + std::string(200000, ']') + "}",
       "{\"patch\":{},\"deep\":" + std::string(200000, '[') + std::string(200000, ']') + "}"},
  };
  for (const Case& c : cases) {
    std::string text = c.stored;
    SetBankStatePatch(mutex, text, fileRef);
    EXPECT_EQ(text, c.expected) << c.stored;
  }
}

TEST(VoiceFileTest, HardwareNameIsTenPrintableCharacters) {
  const std::array<char, 10> fallback = {'F', 'a', 'l', 'l', 'b', 'a', 'c', 'k', ' ', ' '};
  auto text = [](const std::array<char, 10>& name) { return std::string(name.begin(), name.end()); };
  // Spaces are dropped anywhere in the name, not only at the ends, and the rest is padded with
  // spaces to 10; a name left with nothing after non-ASCII bytes and spaces are dropped takes the
  // fallback.
  EXPECT_EQ(text(HardwareName10("  Bass  ", fallback)), "Bass      ");
  EXPECT_EQ(text(HardwareName10("Brass Section 2", fallback)), "BrassSecti");
  EXPECT_EQ(text(HardwareName10("\xC3\xA4\xC3\xB6  ", fallback)), "Fallback  ");
  EXPECT_EQ(text(HardwareName10("", fallback)), "Fallback  ");
}

TEST(VoiceFileTest, BuiltinInitVoiceHoldsTheDefaults) {
  const json document = json::parse(BuiltinInitVoiceText(), nullptr, false);
  ASSERT_TRUE(IsVoiceDocument(document));
  // The builtin text equals the compact dump of its own parse, so it is stored in exactly that
  // form.
  EXPECT_EQ(document.dump(), BuiltinInitVoiceText());
  EXPECT_EQ(document["createdWith"], json({{"name", "Tarnwick"}, {"version", "0.1.0"}}));
  EXPECT_EQ(document["name"], "Init");
  EXPECT_EQ(document["formatVersion"], 1);
  EXPECT_EQ(document["patch"], json({{"volumeDb", 0.0}}));
  ASSERT_EQ(document["effects"].size(), 45u);
  for (const auto& item : document["effects"].items()) EXPECT_EQ(item.value(), 0.0) << item.key();
  const json& voice = document["voice"];
  ASSERT_EQ(voice.size(), 104u);
  const std::pair<const char*, int> stated[] = {
      {"op1.output_level", 99}, {"op2.output_level", 0},       {"op4.output_level", 0},
      {"op3.operator_enable", 1}, {"op2.detune", 3},           {"op4.frequency", 4},
      {"op1.attack_rate", 31},  {"op3.release_rate", 15},      {"voice.breath_pitch_bias", 50},
      {"voice.pitch_bend_range", 2}, {"voice.transpose", 24},  {"voice.foot_volume", 99},
      {"voice.algorithm", 0},   {"op1.decay1_level", 0},       {"voice.lfo_speed", 0},
  };
  for (const auto& [key, value] : stated) EXPECT_EQ(voice[key], value) << key;
  int nonZero = 0;
  // get<int> is taken on every member, so the builtin voice holds only whole numbers.
  for (const auto& item : voice.items()) nonZero += item.value().get<int>() != 0;
  // Four switches, OP1 output, and per operator detune, coarse, attack and
  // release, then bias, bend range, transpose and foot volume.
  EXPECT_EQ(nonZero, 4 + 1 + 16 + 4);
}

TEST(VoiceFileTest, LoadRefusesOtherDocumentsAndBrokenFiles) {
  test::TempDir dir;
  struct Case {
    const char* content;
    const char* messageStart;
  };
  // Parseable JSON of the wrong kind and truncated JSON both fail, each with its own message
  // start.
  const Case cases[] = {
      {"{\"format\": \"com.tarnwick.voice\", \"kind\": \"performance\"}", "Not a Tarnwick voice file (.twv)"},
      {"{\"data\": [1, 2, 3], \"format\": 1}", "Not a Tarnwick voice file (.twv)"},
      {"{\"format\": \"com.tarnwick.voice\", \"kind\": \"vo", "Failed to parse JSON: "},
  };
  for (const Case& c : cases) {
    const auto path = dir.Path() / "bad.twv";
    std::ofstream(path, std::ios::binary) << c.content;
    // Seeded with a string, so the test can show that a failed load leaves document untouched.
    json document = "untouched";
    std::string error;
    EXPECT_FALSE(LoadVoiceFile(path, document, error)) << c.content;
    // rfind at position 0 returns 0 only when error begins with messageStart.
    EXPECT_EQ(error.rfind(c.messageStart, 0), 0u) << error;
    EXPECT_EQ(document, "untouched");
  }
}

}  // namespace
}  // namespace tarn
