// The Performance's editing actions end to end on the real plug-in object:
// the request checks, the generation that every field edit must name, what
// the render loop plays after an edit, table resets to equal temperament
// and to the built-in micro-tunings, and the solo.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "core/plugin/ParameterTable.h"
#include "patch/PerformanceEdit.h"
#include "patch/PerformancePublishing.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/plugin/PerformanceModeSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn::test {
namespace {

using nlohmann::json;

class PerformanceEditActionsTest : public ::testing::Test, public PresetActionFixture {
 protected:
  // Each test starts from Init DUAL loaded through the action path. Every edit below assumes that
  // Performance is active and a pending generation exists.
  void SetUp() override {
    ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "- Initialize/Init DUAL.twp"})")["status"], "ok");
  }
  // Returns the generation as a string because requests carry it that way. The loop at 115 shows
  // the same number sent as a JSON integer is refused. The state mutex guards the UI-side
  // Performance state.
  std::string Generation() {
    std::lock_guard<std::mutex> lock(Plug().StateMutex());
    return std::to_string(Plug().PerformanceUi().mPendingGeneration);
  }
  const Performance& Played() {
    // Renders one block so the render loop takes in the latest publication. It then returns the
    // Performance it is actually playing, not the UI side's pending copy.
    host->Render(2048);
    return Plug().Playback().Active();
  }
  // The request with the current generation added.
  json Edit(json request) {
    // Reads the generation afresh on every call, so consecutive edits each name the one currently
    // in force. A request that already carries a generation, even a wrong one, is sent unchanged.
    if (!request.contains("generation")) request["generation"] = Generation();
    return SendOne(request.dump());
  }
  // The level of a held middle C on MIDI channel 1.
  double NoteLevel() {
    // Note 60 at velocity 100 starts at the current host position. The first 9600 frames are
    // rendered into the measured buffer.
    host->AddNoteOn(host->Position(), 60, 100);
    const StereoBuffer audio = host->Render(9600);
    // Rendering on after the note-off keeps this note from still being held when NoteLevel is
    // called again.
    host->AddNoteOff(host->Position(), 60);
    host->Render(19200);
    double sum = 0.0;
    // Skips the first 4800 frames, so only the held part of the note counts. Left and right energy
    // are summed per frame.
    for (std::size_t i = 4800; i < audio.left.size(); ++i) sum += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
    // Takes the root mean square over the remaining frames. With a 9600-frame buffer that is 4800
    // frames, matching the loop's range.
    return std::sqrt(sum / static_cast<double>(audio.left.size() - 4800));
  }
};

TEST_F(PerformanceEditActionsTest, RequestsAreCheckedAgainstEachFieldsRanges) {
  struct Case {
    json request;
    const char* status;
  };
  // Each case pairs a request with its expected status. "error" means the request failed its own
  // checks (out of range, missing part or index, a non-integer value, a field the operation
  // lacks). "rejected" means it passed those checks but the edit was refused further on.
  const Case cases[] = {
      {{{"operation", "editPerformancePart"}, {"part", 1}, {"field", "pan"}, {"value", 200}}, "ok"},
      {{{"operation", "editPerformancePart"}, {"part", 1}, {"field", "pan"}, {"value", 201}}, "error"},
      // In range, but without a voice in the internal memory the push refuses it.
      {{{"operation", "editPerformancePart"}, {"part", 1}, {"field", "voiceNumber"}, {"value", 159}}, "rejected"},
      {{{"operation", "editPerformancePart"}, {"part", 1}, {"field", "voiceNumber"}, {"value", 160}}, "error"},
      {{{"operation", "editPerformancePart"}, {"part", 1}, {"field", "volume"}, {"value", 99}}, "ok"},
      // The request allows 127; the TX81Z's volume stops at 99.
      {{{"operation", "editPerformancePart"}, {"part", 1}, {"field", "volume"}, {"value", 127}}, "rejected"},
      {{{"operation", "editPerformancePart"}, {"part", 8}, {"field", "volume"}, {"value", 1}}, "error"},
      {{{"operation", "editPerformancePart"}, {"part", -1}, {"field", "volume"}, {"value", 1}}, "error"},
      {{{"operation", "editPerformancePart"}, {"field", "volume"}, {"value", 1}}, "error"},
      {{{"operation", "editPerformancePart"}, {"part", 0}, {"field", "volume"}, {"value", 1.0}}, "error"},
      {{{"operation", "editPerformancePart"}, {"part", 0}, {"field", "name"}, {"value", 65}}, "error"},
      {{{"operation", "editPerformanceCommon"}, {"field", "name"}, {"index", 9}, {"value", 65}}, "ok"},
      {{{"operation", "editPerformanceCommon"}, {"field", "name"}, {"index", 10}, {"value", 65}}, "error"},
      {{{"operation", "editPerformanceCommon"}, {"field", "name"}, {"value", 65}}, "error"},
      {{{"operation", "editPerformanceCommon"}, {"field", "volume"}, {"value", 65}}, "error"},
      {{{"operation", "editPerformanceCommon"}, {"field", "programTable"}, {"index", 127}, {"value", 183}}, "ok"},
      {{{"operation", "editPerformanceCommon"}, {"field", "programTable"}, {"index", 128}, {"value", 1}}, "error"},
      {{{"operation", "editPerformanceCommon"}, {"field", "programTable"}, {"index", 0}, {"value", 184}}, "error"},
      {{{"operation", "editPerformanceCommon"}, {"field", "microTuneFull"}, {"index", 127}, {"value", 6975}}, "ok"},
      {{{"operation", "editPerformanceCommon"}, {"field", "microTuneOctave"}, {"index", 11}, {"value", 6976}}, "error"},
      {{{"operation", "editPerformanceCommon"}, {"field", "microTuneOctave"}, {"index", 12}, {"value", 3840}}, "error"},
      {{{"operation", "editPerformanceCommon"}, {"field", "effectData"}, {"index", 54}, {"value", 30}}, "ok"},
      {{{"operation", "editPerformanceCommon"}, {"field", "effectData"}, {"index", 55}, {"value", 30}}, "error"},
      {{{"operation", "editPerformanceParameter"}, {"part", 0}, {"flatIndex", 103}, {"value", 3}}, "ok"},
      {{{"operation", "editPerformanceParameter"}, {"part", 0}, {"flatIndex", 104}, {"value", 3}}, "error"},
      {{{"operation", "editPerformanceParameter"}, {"part", 0}, {"flatIndex", 7}, {"value", 128}}, "error"},
  };
  for (const Case& c : cases) {
    const json result = Edit(c.request);
    // Edit() adds the current generation, so a status here reflects only the field check, not
    // staleness.
    EXPECT_EQ(result["status"], c.status) << c.request.dump() << " -> " << result.dump();
    if (std::string(c.status) == "error") {
      EXPECT_EQ(result["message"], "Invalid Performance edit") << c.request.dump();
    }
    if (std::string(c.status) == "ok") {
      EXPECT_FALSE(result.contains("message")) << c.request.dump();
    }
  }
  // Copies the played Performance once all cases ran. The accepted edits are checked there, and
  // the refused ones must have left no trace.
  const Performance edited = Played();
  // The pan request value 200 is expected to appear as 100 in the played Performance.
  EXPECT_EQ(edited.pan[1], 100);
  EXPECT_EQ(edited.common.parts[1].volume, 99);
  // The value 65 is the character code of 'A', written at name index 9, the last of ten.
  EXPECT_EQ(edited.common.name[9], 'A');
  EXPECT_EQ(edited.programTable[127], 183);
  EXPECT_EQ(edited.tuning.microTuneFull[127], 6975);
  // The effect data edit at flat index 54 is expected to land in chordNotes[11][3].
  EXPECT_EQ(edited.effectData.chordNotes[11][3], 30);
  EXPECT_EQ(edited.partVoices[0].values[103], 3);
  EXPECT_EQ(Pending(), edited) << "the UI side and the render loop agree";
  EXPECT_TRUE(Dirty());
  // Seven cases above are "ok": pan, part volume, name, program table, full micro-tune, effect
  // data and the flat parameter. Neither the errors nor the two rejections add a mirror.
  EXPECT_EQ(link->editMirrors.size(), 7u) << "every accepted edit goes to the unit";
}

TEST_F(PerformanceEditActionsTest, AnEditForAnotherGenerationIsRejectedAndTheStateResent) {
  const std::string before = Generation();
  ASSERT_EQ(SendOne(R"({"operation": "loadPerformance", "path": "- Initialize/Init DUAL.twp"})")["status"], "ok");
  const json volume = {{"operation", "editPerformancePart"}, {"part", 0}, {"field", "volume"}, {"value", 10}};
  // Four generations that must all be refused: the one from before the reload, the current one as
  // a number instead of a string, none at all, and an empty string.
  for (const json& generation : {json(before), json(std::stoll(Generation())), json(nullptr), json("")}) {
    json request = volume;
    if (!generation.is_null()) request["generation"] = generation;
    while (Plug().PerformanceStatePushPending()) Plug().OnIdle();
    const json result = SendOne(request.dump());
    EXPECT_EQ(result, (json{{"operation", "editPerformancePart"},
                            {"status", "rejected"},
                            {"message", "Stale or unsupported Performance edit"}}))
        << request.dump();
    EXPECT_TRUE(Plug().PerformanceStatePushPending()) << "the page gets the state again";
  }
  // None of the refused edits changed part 0's volume; it still equals the value loaded from Init
  // DUAL.
  EXPECT_EQ(Pending().common.parts[0].volume, InitPerformance("- Initialize/Init DUAL.twp").common.parts[0].volume);
  EXPECT_TRUE(link->editMirrors.empty());

  // Max notes beyond the polyphony: PushPerformanceEdit's own refusal.
  Plug().Params().At(param::kPolyphony).Set(0.0);
  // With polyphony set to 0.0, eight notes for part 0 pass the request check but are refused on
  // the push, hence "rejected" rather than "error".
  EXPECT_EQ(Edit({{"operation", "editPerformancePart"}, {"part", 0}, {"field", "maxNotes"}, {"value", 8}})["status"],
            "rejected");
  Plug().Params().At(param::kPolyphony).Set(1.0);
  EXPECT_EQ(Edit({{"operation", "editPerformancePart"}, {"part", 0}, {"field", "maxNotes"}, {"value", 8}})["status"], "ok");
  EXPECT_EQ(Played().common.parts[0].maxNotes, 8);

  // Nothing active: every edit is stale.
  ASSERT_EQ(SendOne(R"({"operation": "selectSingle"})")["status"], "ok");
  EXPECT_EQ(Edit(volume)["status"], "rejected");
}

TEST_F(PerformanceEditActionsTest, AMutedPartFallsSilentAndAVoiceNumberWithoutABankIsRefused) {
  // Init DUAL sounds on the held middle C. Its level is the reference for the muted check.
  const double sounding = NoteLevel();
  ASSERT_GT(sounding, 1e-3);
  // Both parts are muted. Muting only one would leave the other sounding the note.
  ASSERT_EQ(Edit({{"operation", "editPerformancePart"}, {"part", 0}, {"field", "mute"}, {"value", 1}})["status"], "ok");
  ASSERT_EQ(Edit({{"operation", "editPerformancePart"}, {"part", 1}, {"field", "mute"}, {"value", 1}})["status"], "ok");
  // Silent means more than a thousandfold drop from the unmuted level.
  EXPECT_LT(NoteLevel(), sounding * 1e-3);

  // Pushed, and refused there: the internal memory holds no voice 5.
  const std::size_t mirrored = link->editMirrors.size();
  EXPECT_EQ(Edit({{"operation", "editPerformancePart"}, {"part", 0}, {"field", "voiceNumber"}, {"value", 5}})["status"],
            "rejected");
  EXPECT_EQ(link->editMirrors.size(), mirrored);
}

TEST_F(PerformanceEditActionsTest, TablesResetToEqualTemperamentOrABuiltInTuning) {
  struct Case {
    json request;
    const char* message;
  };
  // Each of these requests must be refused with the same message: presets 1 and 13, a huge number,
  // a preset sent as a string, key 12 on the full table, preset 13 on the program table, an
  // unknown table and a table name in the wrong case.
  const Case refused[] = {
      {{{"table", "octave"}, {"preset", 1}}, "Invalid table request"},
      {{{"table", "octave"}, {"preset", 13}}, "Invalid table request"},
      {{{"table", "octave"}, {"preset", 1e300}}, "Invalid table request"},
      {{{"table", "octave"}, {"preset", "5"}}, "Invalid table request"},
      {{{"table", "full"}, {"key", 12}}, "Invalid table request"},
      {{{"table", "program"}, {"preset", 13}}, "Invalid table request"},
      {{{"table", "chord"}}, "Invalid table request"},
      {{{"table", "Octave"}}, "Invalid table request"},
  };
  const std::string generation = Generation();
  for (const Case& c : refused) {
    json request = c.request;
    request["operation"] = "initPerformanceTable";
    EXPECT_EQ(SendOne(request.dump())["message"], c.message) << request.dump();
  }
  // No refused table request published anything, so the generation is unchanged.
  EXPECT_EQ(Generation(), generation);

  // Equal temperament: middle C up, and each key its own note.
  ASSERT_EQ(SendOne(R"({"operation": "initPerformanceTable", "table": "octave"})")["status"], "ok");
  EXPECT_EQ(link->unitMirrors.back(), "octave: table initialised");
  EXPECT_TRUE(Dirty());
  Performance played = Played();
  EXPECT_TRUE(played.tuning.octaveValid);
  // Worked values: key 0 gives 60 * 64 = 3840 and key 11 gives 71 * 64 = 4544. That is 64 per
  // semitone starting at middle C.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(played.tuning.microTuneOctave[i], (60 + i) * 64) << i;

  // A quarter tone up (preset 10), with a key cut from 3.9 to 3.
  ASSERT_EQ(SendOne(R"({"operation": "initPerformanceTable", "table": "octave", "preset": 10, "key": 3.9})")["status"],
            "ok");
  played = Played();
  // Each key sits 32 above its equal-tempered value, half of the 64-step semitone. Key 0 gives
  // 3872 and key 11 gives 4576.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(played.tuning.microTuneOctave[i], 3840 + 64 * i + 32) << i;

  // Half and quarter steps over the keyboard (presets 11 and 12).
  ASSERT_EQ(SendOne(R"({"operation": "initPerformanceTable", "table": "full", "preset": 11})")["status"], "ok");
  played = Played();
  // Preset 11 steps 32 per key from 2304, so key 127 gives 2304 + 4064 = 6368.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(played.tuning.microTuneFull[i], 2304 + 32 * i) << i;
  // A preset of 12.5 is accepted and acts as 12, just as the key 3.9 above acted as 3.
  ASSERT_EQ(SendOne(R"({"operation": "initPerformanceTable", "table": "full", "preset": 12.5})")["status"], "ok");
  played = Played();
  // Preset 12 steps 16 per key from 3072, so key 127 gives 3072 + 2032 = 5104.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(played.tuning.microTuneFull[i], 3072 + 16 * i) << i;
  // After the table resets, the UI side and the render loop hold the same Performance.
  EXPECT_EQ(Pending(), played);

  // The program table back to its identity; the preset is only logged.
  ASSERT_EQ(Edit({{"operation", "editPerformanceCommon"}, {"field", "programTable"}, {"index", 4}, {"value", 170}})["status"],
            "ok");
  LogCapture log;
  ASSERT_EQ(SendOne(R"({"operation": "initPerformanceTable", "table": "program", "preset": 5})")["status"], "ok");
  // The log line shows the accepted preset, and the key as 0 when the request gives none.
  EXPECT_EQ(log.Lines("Performance: program table"),
            (std::vector<std::string>{"Performance: program table initialised (preset 5, key 0)"}));
  EXPECT_EQ(Played().programTable, MakeIdentityProgramTable());
  EXPECT_EQ(link->unitMirrors.back(), "program: table initialised");

  ASSERT_EQ(SendOne(R"({"operation": "selectSingle"})")["status"], "ok");
  EXPECT_EQ(SendOne(R"({"operation": "initPerformanceTable", "table": "octave"})")["message"], "No Performance is active");
}

TEST_F(PerformanceEditActionsTest, TheSoloIsStoredAndTheLibraryDocumentFollows) {
  struct Case {
    json part;
    const char* status;
    int solo;
  };
  // Each case gives the expected status and the solo held afterwards. The parts 3, -1 and 7 are
  // stored; 8, -2, the string "3" and a missing part are errors. Because the last accepted solo
  // was 7, every error case expects 7 to remain.
  const Case cases[] = {{3, "ok", 3}, {-1, "ok", -1}, {7, "ok", 7}, {8, "error", 7}, {-2, "error", 7},
                        {"3", "error", 7}, {nullptr, "error", 7}};
  for (const Case& c : cases) {
    json request = {{"operation", "setPerformanceSolo"}};
    // A null part means the field is left out of the request entirely.
    if (!c.part.is_null()) request["part"] = c.part;
    const std::vector<json> results = Send(request.dump());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["status"], c.status) << request.dump();
    if (std::string(c.status) == "error") {
      EXPECT_EQ(results[0]["message"], "Invalid part");
    }
    // The check expects one message tagged 204 for an accepted solo and none for a refused one.
    EXPECT_EQ(page.Tagged(204).size(), std::string(c.status) == "ok" ? 1u : 0u);
    // The solo is read from the published patch state, which the render side reads.
    EXPECT_EQ(Plug().PatchState().publish.soloPart.load(), c.solo) << request.dump();
  }
}

}  // namespace
}  // namespace tarn::test
