// The Single's actions end to end on the real plug-in object and a
// temporary library: what plays changes with a loaded voice, saves land
// where the user chose, and refused or cancelled saves change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "patch/PerformancePublishing.h"
#include "patch/VoiceFile.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/library/LibraryTestSupport.h"

namespace tarn::test {
namespace {

using nlohmann::json;

// The Init voice with operator 2 modulating operator 1 hard: a bright,
// buzzy tone instead of Init's sine.
std::string BrightVoiceText() {
  // Starting from the built-in Init document keeps every key the loader expects. Only the name,
  // operator 2's level and frequency, the patch volume and one effect value differ, and later
  // checks read back the level and volume as parameters 26 and 106.
  json document = json::parse(BuiltinInitVoiceText());
  document["name"] = "Bright";
  document["voice"]["op2.output_level"] = 92;
  document["voice"]["op2.frequency"] = 4;
  document["patch"]["volumeDb"] = -6.0;
  document["effects"]["fx1.type"] = 0.5;
  return document.dump(2);
}

// Magnitude of the signal at one frequency (Goertzel).
double Level(const std::vector<double>& x, double frequency, double rate) {
  // The angle the tone advances per sample: 440 Hz at a 48000 Hz rate gives 2π·440/48000 ≈ 0.0576
  // radians.
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  double s1 = 0.0, s2 = 0.0;
  for (double v : x) {
    // Goertzel recurrence: each sample is folded into the two running states, so the whole pass
    // costs one multiply-add per sample.
    const double s0 = v + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude comes from the last two states alone. Dividing by the sample count makes
  // levels from different lengths comparable, so `x` must not be empty.
  return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) / static_cast<double>(x.size());
}

class VoiceActionsTest : public ::testing::Test, public PresetActionFixture {
 protected:
  // One A4 held for 0.2 s after the changes have settled; the share of its
  // second and third harmonics against the fundamental.
  double Brightness() {
    // 4800 frames is 0.1 s at 48 kHz, rendered before the note so parameter changes made just
    // before the call have settled.
    host->Render(4800);
    host->AddNoteOn(host->Position(), 69, 100);
    // 9600 frames is the 0.2 s the note is held; only this block is measured.
    const StereoBuffer audio = host->Render(9600);
    host->AddNoteOff(host->Position(), 69);
    // The release is rendered too, so a later call does not begin with this note still held.
    host->Render(9600);
    // The first 2400 frames (50 ms) of attack are dropped, leaving 7200 steady samples to measure.
    std::vector<double> tail(audio.left.begin() + 2400, audio.left.end());
    const double fundamental = Level(tail, 440.0, 48000.0);
    EXPECT_GT(fundamental, 1e-4) << "the note sounds";
    // A pure sine has almost no energy at 880 and 1320 Hz, so the ratio is near 0 for Init and
    // well above it for a modulated voice.
    return (Level(tail, 880.0, 48000.0) + Level(tail, 1320.0, 48000.0)) / fundamental;
  }
  double Param(int index) { return host->Plug().Params().At(index).Value(); }
};

TEST_F(VoiceActionsTest, LoadingAVoiceChangesWhatPlaysAndInitBringsTheSineBack) {
  WriteFile(Voices(), "Keys/Bright.twv", BrightVoiceText());
  const double init = Brightness();
  // 0.02 is the ceiling the test allows a sine's harmonic share.
  EXPECT_LT(init, 0.02) << "Init is a sine";

  const json loaded = SendOne(R"({"operation": "loadVoice", "path": "Keys/Bright.twv"})");
  ASSERT_EQ(loaded["status"], "ok") << loaded.dump();
  EXPECT_EQ(loaded["fileRef"], (json{{"name", "Bright"}, {"path", "Keys/Bright.twv"}}));
  // 104 + 45 + 1 = 150 values are sent back to the page when the voice carries effects and a patch
  // volume.
  EXPECT_EQ(loaded["values"].size(), 104u + 45u + 1u) << "the voice, the effect slots and the patch volume";
  EXPECT_EQ(Param(26), 92.0) << "operator 2's output level";
  EXPECT_NEAR(Param(106), -6.0, 1e-9);
  EXPECT_EQ(host->Plug().CurrentVoiceName(), "Bright");
  EXPECT_EQ(actions->CurrentVoicePath(), "Keys/Bright.twv");
  EXPECT_EQ(link->unitMirrors.back(), "voice loaded");
  const double bright = Brightness();
  EXPECT_GT(bright, 0.2) << "the loaded voice is rich in harmonics";

  // `builtin:init` is a path the action resolves without a file in the library.
  const json init2 = SendOne(R"({"operation": "loadVoice", "path": "builtin:init"})");
  ASSERT_EQ(init2["status"], "ok");
  EXPECT_EQ(host->Plug().CurrentVoiceName(), "Init");
  EXPECT_EQ(link->unitMirrors.back(), "Init voice loaded");
  // Init sets the patch volume back from the loaded voice's -6 dB to 0 dB.
  EXPECT_NEAR(Param(106), 0.0, 1e-9);
  EXPECT_LT(Brightness(), 0.02);
}

TEST_F(VoiceActionsTest, AFailedLoadChangesNothing) {
  // Valid JSON with the voice format but kind `performance`, so the loader must refuse it before
  // touching any parameter.
  WriteFile(Voices(), "Bad.twv", R"({"format": "com.tarnwick.voice", "kind": "performance", "voice": {"op2.output_level": 90}})");
  // The bank state is seeded so the test can see that a refused load leaves it as it was.
  host->Plug().SetBankState(R"({"patch": {"name": "Before", "path": "x.twv"}, "loadedPatchParams": {}})");
  const json result = SendOne(R"({"operation": "loadVoice", "path": "Bad.twv"})");
  EXPECT_EQ(result["message"], "Not a Tarnwick voice file (.twv)");
  EXPECT_EQ(Param(26), 0.0);
  EXPECT_TRUE(actions->CurrentVoicePath().empty());
  EXPECT_EQ(json::parse(host->Plug().BankState())["patch"]["name"], "Before");
  // No mirror message reaches the unit when the load fails.
  EXPECT_TRUE(link->unitMirrors.empty());
}

TEST_F(VoiceActionsTest, LoadKeepsLockedEffectsAndRecordsThePatchInTheBankState) {
  WriteFile(Voices(), "Bright.twv", BrightVoiceText());
  host->Plug().SetBankState(R"({"patch": {"name": "Init", "path": ""}, "loadedPatchParams": {"0": 0.5}})");
  // With the chain lock on, the effect slots and the patch volume are left out of the load.
  host->Plug().Params().At(152).Set(1.0);  // FX Chain Lock
  const double fxType = Param(107);
  const json result = SendOne(R"({"operation": "loadVoice", "path": "Bright.twv"})");
  ASSERT_EQ(result["status"], "ok");
  // Only the 104 voice values are sent, against 150 with the lock off.
  EXPECT_EQ(result["values"].size(), 104u) << "only the voice";
  EXPECT_EQ(Param(107), fxType);
  EXPECT_NEAR(Param(106), 0.0, 1e-9) << "patch volume stays with the lock on";
  const json bank = json::parse(host->Plug().BankState());
  EXPECT_EQ(bank["patch"], (json{{"name", "Bright"}, {"path", "Bright.twv"}}));
  // The loaded-patch parameters already in the bank state survive; only the `patch` entry is
  // replaced.
  EXPECT_EQ(bank["loadedPatchParams"], (json{{"0", 0.5}}));
}

TEST_F(VoiceActionsTest, ADocumentWithoutNameOrEffectsTakesTheStemAndDefaults) {
  json document = json::parse(BuiltinInitVoiceText());
  // An empty name makes the loader take the file's stem, here `Plain Stem`.
  document["name"] = "";
  document.erase("effects");
  document.erase("patch");
  WriteFile(Voices(), "Plain Stem.twv", document.dump());
  // A non-default volume is set first, so the reset to the default can be seen.
  host->Plug().Params().At(106).Set(5.0);
  const json result = SendOne(R"({"operation": "loadVoice", "path": "Plain Stem.twv"})");
  ASSERT_EQ(result["status"], "ok");
  EXPECT_EQ(host->Plug().CurrentVoiceName(), "Plain Stem");
  // 104 voice values plus the patch volume, with no effect slots since the document has none.
  EXPECT_EQ(result["values"].size(), 105u) << "the voice and the patch volume";
  EXPECT_NEAR(Param(106), 0.0, 1e-9) << "back to its default";
}

TEST_F(VoiceActionsTest, SaveWritesWhereTheUserChoseAndAnswersItsLibraryPath) {
  // Sets operator 2's output level, which the written file must then carry as `op2.output_level`
  // 77.
  host->Plug().SetVoiceParamRaw(26, 77);
  // The dialog's answer has no extension; the action appends `.twv`, as the returned path shows.
  dialogs.answers.push_back(Voices() / "Leads" / "My Lead");
  const json saved = SendOne(R"({"operation": "saveVoice", "defaultName": "My Lead"})");
  ASSERT_EQ(saved["status"], "ok") << saved.dump();
  EXPECT_EQ(saved["fileRef"], (json{{"name", "My Lead"}, {"path", "Leads/My Lead.twv"}}));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, platform::FakeFileDialogs::Kind::kSave);
  EXPECT_EQ(dialogs.shown[0].request.proposedName, "My Lead.twv");
  EXPECT_EQ(dialogs.shown[0].request.initialFolder, Voices());
  EXPECT_EQ(actions->CurrentVoicePath(), "Leads/My Lead.twv");
  // Tag 203 carries the action's result and tag 204 the refreshed library list, in that order.
  ASSERT_EQ(page.messages.size(), 2u);
  EXPECT_EQ(page.messages[0].tag, 203);
  EXPECT_EQ(page.messages[1].tag, 204) << "the library follows the result";
  const json& listed = page.messages[1].document["voices"];
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const json& e) { return e["path"] == "Leads/My Lead.twv"; }));

  json written;
  std::string error;
  ASSERT_TRUE(LoadVoiceFile(Voices() / "Leads" / "My Lead.twv", written, error)) << error;
  EXPECT_EQ(written["name"], "My Lead");
  EXPECT_EQ(written["voice"]["op2.output_level"], 77);

  // The upper-case extension stays as chosen.
  dialogs.answers.push_back(Voices() / "CAPS.TWV");
  // A path that already ends in `.TWV` gets no second extension, and its case is kept.
  EXPECT_EQ(SendOne(R"({"operation": "saveVoice"})")["fileRef"]["path"], "CAPS.TWV");
}

TEST_F(VoiceActionsTest, SaveAsOutsideTheLibraryIsExternalAndMayBeWrittenAgain) {
  TempDir elsewhere;
  const std::filesystem::path target = elsewhere.Path() / "Outside.twv";
  dialogs.answers.push_back(target);
  const json saved = SendOne(R"({"operation": "saveVoice"})");
  ASSERT_EQ(saved["status"], "ok");
  // A file outside the library is named by its absolute path and marked `isExternal`.
  EXPECT_EQ(saved["fileRef"], (json{{"name", "Outside"}, {"path", PathToUtf8(target)}, {"isExternal", true}}));
  EXPECT_EQ(actions->CurrentVoicePath(), PathToUtf8(target));

  // The file this object wrote may be written again without a dialog...
  const json again = SendOne(json{{"operation", "saveVoice"}, {"path", PathToUtf8(target)}}.dump());
  EXPECT_EQ(again["status"], "ok");
  EXPECT_EQ(dialogs.shown.size(), 1u);

  // ...a path no dialog chose is not: the dialog asks, and cancelling writes nothing.
  const std::filesystem::path planted = elsewhere.Path() / "planted.twv";
  // A path the object never wrote brings up the dialog. With no answer queued for it, the test
  // expects a cancel and no file.
  const json refused = SendOne(json{{"operation", "saveVoice"}, {"path", PathToUtf8(planted)}}.dump());
  EXPECT_EQ(refused, (json{{"operation", "saveVoice"}, {"status", "cancelled"}}));
  EXPECT_EQ(dialogs.shown.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(planted));

  // An absolute path inside the library needs no dialog.
  const json inLibrary = SendOne(json{{"operation", "saveVoice"}, {"path", PathToUtf8(Voices() / "Direct")}}.dump());
  EXPECT_EQ(inLibrary["fileRef"]["path"], "Direct.twv");
  EXPECT_EQ(dialogs.shown.size(), 2u);
}

TEST_F(VoiceActionsTest, AFailedSaveReportsTheWriterAndKeepsTheOldFile) {
  WriteFile(Voices(), "Keep.twv", "old contents");
  // A plain file named `NotAFolder` makes any path under it impossible to create, so the write
  // must fail.
  WriteFile(Voices(), "NotAFolder", "x");
  dialogs.answers.push_back(Voices() / "NotAFolder" / "x.twv");
  const json failed = SendOne(R"({"operation": "saveVoice"})");
  EXPECT_EQ(failed["status"], "error");
  // `rfind(..., 0) == 0` checks that the message begins with `Failed to `.
  EXPECT_EQ(failed["message"].get<std::string>().rfind("Failed to ", 0), 0u) << failed.dump();
  EXPECT_EQ(page.Tagged(204).size(), 0u) << "nothing written, nothing to list";
  EXPECT_EQ(ReadText(Voices() / "Keep.twv"), "old contents");

  // `std::nullopt` is the dialog being dismissed; the action answers `cancelled` with no other
  // keys.
  dialogs.answers.push_back(std::nullopt);
  EXPECT_EQ(SendOne(R"({"operation": "saveVoice"})"), (json{{"operation", "saveVoice"}, {"status", "cancelled"}}));
}

TEST_F(VoiceActionsTest, SelectSingleLeavesAPerformance) {
  Tarnwick& plug = host->Plug();
  {
    // `links` lives only for the reactivation call, so a dormant performance is made active before
    // `selectSingle` is sent.
    PerformancePublishLinks links = plug.PublishLinks();
    ASSERT_TRUE(ReactivateDormantPerformance(plug.StateMutex(), plug.PerformanceUi(), links, plug.EffectParams(),
                                             plug.EffectSnapshots()));
  }
  ASSERT_TRUE(link->PerformanceActive());
  const json result = SendOne(R"({"operation": "selectSingle"})");
  EXPECT_EQ(result["status"], "ok");
  EXPECT_TRUE(result["values"].is_object());
  EXPECT_FALSE(link->PerformanceActive());
  EXPECT_EQ(link->unitMirrors, std::vector<std::string>{"Single selected"});
  // Leaving the performance still leaves its state push pending.
  EXPECT_TRUE(plug.PerformanceStatePushPending());
}

}  // namespace
}  // namespace tarn::test
