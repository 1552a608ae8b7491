// The extension document: its compact text, what writing and reading it
// carries across, the defaults without one, and each member falling back
// on its own when it is absent, mistyped or out of range.
#include "patch/ChunkExtension.h"

#include <gtest/gtest.h>

#include <functional>

#include "patch/InitPerformances.h"
#include "patch/Tx81zVoicePacking.h"
#include "tests/patch/StateChunkTestSupport.h"

namespace tarn {
namespace {

using nlohmann::json;
using test::LogCapture;
using test::Session;
using Lines = std::vector<std::string>;

// Each test builds its own Session, so values written in one case never carry into the next.
std::unique_ptr<Session> NewSession() { return std::make_unique<Session>(); }

// Moves one member of each kind away from OnePartPerformance: the name, part 0's voice number, the
// first common parameter of part 0's voice, a pan and a program-table entry. It must return the
// same value on every call, because the read-back cases compare against a fresh call.
Performance CustomPerformance() {
  Performance performance = test::OnePartPerformance();
  performance.common.name = {'L', 'i', 'v', 'e', ' ', 'S', 'e', 't', ' ', '1'};
  performance.common.parts[0].voiceNumber = 2;
  performance.partVoices[0].values[CommonParamIndex(0)] = 5;
  performance.pan[0] = -30;
  performance.programTable[3] = 150;
  return performance;
}

// Encodes a whole VMEM image in which only voice 2's first common parameter differs and every name
// is "BANK", then loads it. The ASSERT returns only from this helper, so a failed load leaves the
// bank as it was and the calling test carries on.
void LoadVmem(VmemBank& bank, int algorithmOfVoice2) {
  std::array<VoiceParams, kVmemVoiceCount> voices{};
  voices[2].values[CommonParamIndex(0)] = algorithmOfVoice2;
  std::array<std::string_view, kVmemVoiceCount> names{};
  names.fill("BANK");
  std::array<std::uint8_t, kVmemImageSize> image{};
  EncodeVmemImage(voices, names, image);
  ASSERT_TRUE(LoadVmemImage(bank, image.data(), image.size()));
}

// Every member of the document away from its default.
void FillState(Session& s, bool active) {
  // The active branch goes through Activate, and the dormant one places the performance in
  // mDormantPerformance with held set. Together they cover the "performance" and
  // "dormantPerformance" keys that WriteChunkPerformance chooses between.
  if (active) {
    s.Activate(CustomPerformance());
  } else {
    s.performance.mDormantPerformance.performance = CustomPerformance();
    s.performance.mDormantPerformance.held = true;
  }
  // The path holds non-ASCII bytes, so the round trip also covers text outside plain ASCII.
  s.performance.mPerformancePath = "Live/Caf\xC3\xA9 Set.twp";
  s.performance.mPerformanceDirty = true;
  s.unit.mSystemSetup = SystemSetup{5, 2, true, false};
  // With a Performance active the mirror is its table; without one it holds what was received.
  if (!active) {
    // Entry 9 is both given a value and flagged as set. An entry counts only with its flag, and
    // the valid range in the table test runs up to 183.
    s.programChangeTable.values[9] = 170;
    s.programChangeTable.set[9] = true;
  }
  s.unit.mSelectedSingleVoiceNumber = 7;
  LoadVmem(s.unit.mVmemBank, 5);
  const std::array<std::uint8_t, kPmemImageSize> pmem{};
  ASSERT_TRUE(LoadPmemImage(s.unit.mPmemBank, pmem.data(), pmem.size()));
  StoredEffectSettings stored;
  stored.snapshot.values[3] = 0.5;
  stored.snapshot.values[44] = 0.125;
  stored.patchVolumeDb = -3.5;
  (active ? s.effects.mParkedEffects : s.effects.mDormantEffects) = stored;
  // Slots 158 and 159 are written under "params" as output.stage and polyphony. Slots 318 and 319
  // hold their controllers, written under "ccMap".
  s.plugin.values[158] = 0.0;
  // Polyphony is stored normalized as the value over 3, so 3 is written as 1.000. The default of 1
  // is written as 0.333, and a read of 2/3 gives 2.
  s.plugin.values[159] = 3.0;
  s.plugin.values[318] = 20.0;
  s.plugin.values[319] = 64.0;
  // Part fields run four to a part: part1.pan is slot 0, part3.volume is slot 8 + 1 = 9, and
  // part8.solo is slot 28 + 3 = 31.
  s.plugin.partField[5] = 33;
  s.plugin.partField[31] = 119;
  s.plugin.presetNav = {11, 12};
}

// Compares only what the document carries. It checks the pending performance when one was active
// and the held dormant one otherwise, and the effects on whichever side mLiveSnapshotIsPerformance
// names.
void ExpectSameRestoredState(const Session& from, const Session& to) {
  const PerformanceUiState& a = from.performance;
  const PerformanceUiState& b = to.performance;
  EXPECT_EQ(b.mPendingPerformance.active, a.mPendingPerformance.active);
  if (a.mPendingPerformance.active) {
    EXPECT_EQ(b.mPendingPerformance.performance, a.mPendingPerformance.performance);
  } else {
    EXPECT_TRUE(b.mDormantPerformance.held);
    EXPECT_EQ(b.mDormantPerformance.performance, a.mDormantPerformance.performance);
  }
  EXPECT_EQ(b.mPerformancePath, a.mPerformancePath);
  EXPECT_EQ(b.mPerformanceDirty, a.mPerformanceDirty);
  EXPECT_EQ(to.unit.mSystemSetup, from.unit.mSystemSetup);
  EXPECT_EQ(to.programChangeTable, from.programChangeTable);
  EXPECT_EQ(to.unit.mSelectedSingleVoiceNumber, from.unit.mSelectedSingleVoiceNumber);
  EXPECT_EQ(to.unit.mVmemBank, from.unit.mVmemBank);
  EXPECT_EQ(to.unit.mPmemBank, from.unit.mPmemBank);
  EXPECT_EQ(to.effects.mLiveSnapshotIsPerformance, from.effects.mLiveSnapshotIsPerformance);
  if (from.effects.mLiveSnapshotIsPerformance) {
    EXPECT_EQ(to.effects.mParkedEffects, from.effects.mParkedEffects);
  } else {
    EXPECT_EQ(to.effects.mDormantEffects, from.effects.mDormantEffects);
  }
  // Only the two parameters and their two controllers are carried among the plugin values, so only
  // these four slots are compared.
  for (int index : {158, 159, 318, 319}) EXPECT_EQ(to.plugin.values[index], from.plugin.values[index]) << index;
  EXPECT_EQ(to.plugin.partField, from.plugin.partField);
  EXPECT_EQ(to.plugin.presetNav, from.plugin.presetNav);
}

TEST(ChunkExtension, ActiveAndDormantStatesSurviveWritingAndReading) {
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "dormant");
    auto from = NewSession();
    FillState(*from, active);
    const std::string text = BuildChunkExt(from->state, from->plugin);

    auto to = NewSession();
    const LogCapture log;
    ChunkExt(text, to->state, to->plugin);
    ExpectSameRestoredState(*from, *to);
    // Reading maps each parameter to the controller stored for it: 318 gives ccMap[158] and 319
    // gives ccMap[159].
    EXPECT_EQ(to->plugin.ccMap[158], 20);
    EXPECT_EQ(to->plugin.ccMap[159], 64);
    EXPECT_TRUE(to->pushPerformanceState.load());
    // Both parameters reach the engine, output.stage before polyphony.
    EXPECT_EQ(to->plugin.appliedToEngine, (std::vector<int>{158, 159}));
    EXPECT_EQ(log.Lines("ChunkExt: output.stage"), Lines{"ChunkExt: output.stage=0 (normalized 0.000, cc=20)"});
    EXPECT_EQ(log.Lines("ChunkExt: polyphony"), Lines{"ChunkExt: polyphony=3 (normalized 1.000, cc=64)"});

    // A published performance is handed off in both the active and the dormant case; enabled tells
    // them apart, and it carries the pending generation.
    const PublishedPerformance* published = to->handoff.Take();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->enabled, active);
    EXPECT_EQ(published->generation, to->performance.mPendingGeneration);
    EXPECT_EQ(to->performance.mUiPerformanceActive, active);

    // Written again, the restored state gives the same text.
    EXPECT_TRUE(BuildChunkExt(to->state, to->plugin) == text);
  }
}

// With no controllers set, no cc keys are written, so "dormantPerformanceEffects" sorts first. The
// text holds no space, tab or newline.
TEST(ChunkExtension, DocumentIsCompactWithSortedKeys) {
  auto s = NewSession();
  const std::string plain = BuildChunkExt(s->state, s->plugin);
  EXPECT_EQ(plain.find_first_of(" \n\t"), std::string::npos);
  EXPECT_EQ(plain.rfind("{\"dormantPerformanceEffects\":{\"fx1.p0\":0.0,\"fx1.p1\":0.0,", 0), 0u);
  EXPECT_NE(plain.find("},\"dormantPerformancePatchVolumeDb\":0.0,\"params\":{\"output.stage\":1.0,\"polyphony\":"
                       "0.3333333333333333},\"programChangeTable\":[-1,-1,"),
            std::string::npos);
  // "v" sorts last. The defaults write a receive channel of 16 with mode 0, and -1 for no selected
  // voice.
  const std::string tail = "-1,-1],\"programReceive\":[16,0,1,0],\"selectedSingleVoiceNumber\":-1,\"v\":2}";
  ASSERT_GE(plain.size(), tail.size());
  EXPECT_EQ(plain.substr(plain.size() - tail.size()), tail);

  // Controllers are written 0..127; a part field of 120 is written but not read back.
  s->plugin.presetNav = {11, 12};
  s->plugin.values[318] = 64.0;
  // 128 is above the controller range, so ccMap holds only output.stage (64) and polyphony's key
  // is not written.
  s->plugin.values[319] = 128.0;
  s->plugin.partField[0] = 10;
  s->plugin.partField[31] = 120;
  const std::string withControllers = BuildChunkExt(s->state, s->plugin);
  // Once controllers are set, their keys sort ahead of "dormantPerformanceEffects" and become the
  // start of the document.
  EXPECT_EQ(withControllers.rfind("{\"ccActions\":{\"presetNext\":12,\"presetPrev\":11},\"ccMap\":{\"output.stage\":64},"
                                  "\"ccPerformance\":{\"part1.pan\":10,\"part8.solo\":120},\"dormantPerformanceEffects\":",
                                  0),
            0u);
}

TEST(ChunkExtension, WithoutADocumentEverythingItCarriesReturnsToItsDefaults) {
  auto s = NewSession();
  FillState(*s, true);
  // The edited flag is set so the test can show that an absent document clears it as well.
  s->effects.mPerformanceEffectsEdited = true;

  const LogCapture log;
  ChunkExt(std::nullopt, s->state, s->plugin);
  EXPECT_EQ(s->unit.mSystemSetup, SystemSetup());
  EXPECT_EQ(s->programChangeTable, ProgramChangeTable());
  EXPECT_EQ(s->unit.mSelectedSingleVoiceNumber, -1);
  EXPECT_FALSE(s->unit.mVmemBank.present);
  EXPECT_FALSE(s->unit.mPmemBank.present);

  const PerformanceUiState& ui = s->performance;
  EXPECT_FALSE(ui.mPendingPerformance.active);
  EXPECT_EQ(ui.mPendingPerformance.performance, Performance());
  EXPECT_FALSE(ui.mUiPerformanceActive);
  EXPECT_TRUE(ui.mDormantPerformance.held);
  // With no document, the dormant slot holds an initial performance whose 10-character name is
  // "Init" padded with spaces, beside an initial path.
  EXPECT_EQ(std::string(ui.mDormantPerformance.performance.common.name.data(), 10), "Init      ");
  EXPECT_EQ(ui.mPerformancePath, "- Initialize/Init SINGLE.twp");
  EXPECT_FALSE(ui.mPerformanceDirty);
  EXPECT_FALSE(s->effects.mPerformanceEffectsEdited);
  EXPECT_FALSE(s->effects.mLiveSnapshotIsPerformance);

  const StoredEffectSettings defaults{DefaultEffectSnapshot(s->plugin), 0.0};
  EXPECT_EQ(s->effects.mParkedEffects, defaults);
  EXPECT_EQ(s->effects.mDormantEffects, defaults);

  // Both parameters default to 1.0 (output.stage 1, polyphony 1), and both controllers default to
  // -1, meaning none.
  EXPECT_EQ(s->plugin.values[158], 1.0);
  EXPECT_EQ(s->plugin.values[159], 1.0);
  EXPECT_EQ(s->plugin.values[318], -1.0);
  EXPECT_EQ(s->plugin.values[319], -1.0);
  for (int slot = 0; slot < 32; ++slot) EXPECT_EQ(s->plugin.partField[slot], -1) << slot;
  EXPECT_EQ(s->plugin.presetNav, (std::array<int, 2>{-1, -1}));

  const PublishedPerformance* published = s->handoff.Take();
  ASSERT_NE(published, nullptr);
  EXPECT_FALSE(published->enabled);
  // The log names an absent document as legacy, then reports each parameter with its normalized
  // value and controller.
  EXPECT_EQ(log.Lines("ChunkExt:"),
            (Lines{"ChunkExt: absent (legacy), performance=no generation=2, selectedSingleVoice=-1, programReceive "
                   "ch=16 mode=0",
                   "ChunkExt: output.stage=1 (normalized 1.000, cc=-1)",
                   "ChunkExt: polyphony=1 (normalized 0.333, cc=-1)"}));
}

// A document of the defaults with one member replaced.
json DocumentWith(const std::string& key, const json& value) {
  // Starts from a fresh session's default document so that only the given key differs. Assigning a
  // key that is absent adds it.
  auto s = NewSession();
  json document = json::parse(BuildChunkExt(s->state, s->plugin));
  document[key] = value;
  return document;
}

// The document goes through its text form, so these tests read it the same way a stored chunk is
// read.
void Apply(Session& s, const json& document) { ChunkExt(document.dump(), s.state, s.plugin); }

TEST(ChunkExtension, ProgramReceiveIsTakenWholeOrNotAtAll) {
  struct Case {
    json value;
    SystemSetup expected;
  };
  const SystemSetup kept{5, 2, true, false};
  // The array is taken only when it is whole and valid. [3,1] reads as [3,1,1,0]; a third or
  // fourth element of 0 sets the matching field to true and 1 sets it to false. Channel 17, three
  // elements, mode 3, a float channel or a string each keep the earlier setup.
  const Case cases[] = {
      {json::array({3, 1}), SystemSetup{3, 1, false, true}},
      {json::array({3, 1, 0, 1}), SystemSetup{3, 1, true, false}},
      {json::array({16, 2, 1, 0}), SystemSetup{16, 2, false, true}},
      {json::array({17, 0}), kept},
      {json::array({3, 1, 0}), kept},
      {json::array({3, 3}), kept},
      {json::array({3.0, 1}), kept},
      {"3,1", kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto s = NewSession();
    s->unit.mSystemSetup = kept;
    Apply(*s, DocumentWith("programReceive", c.value));
    EXPECT_EQ(s->unit.mSystemSetup, c.expected);
  }
}

TEST(ChunkExtension, ProgramChangeTableIsTakenWholeOrKept) {
  json valid = json::array();
  // 128 entries, only entry 0 set, to 183, the highest value accepted.
  for (int i = 0; i < 128; ++i) valid.push_back(i == 0 ? 183 : -1);

  auto s = NewSession();
  Apply(*s, DocumentWith("programChangeTable", valid));
  EXPECT_TRUE(s->programChangeTable.set[0]);
  EXPECT_EQ(s->programChangeTable.values[0], 183);
  EXPECT_FALSE(s->programChangeTable.set[1]);

  // A value of 184, a value of -2 or a table one entry short each leave the whole table as it was.
  for (const json& broken : {[&] { json v = valid; v[5] = 184; return v; }(),
                             [&] { json v = valid; v[5] = -2; return v; }(),
                             [&] { json v = valid; v.erase(v.begin()); return v; }()}) {
    // Taken fresh each time, so each broken table is checked against the table that stood just
    // before it.
    const ProgramChangeTable before = s->programChangeTable;
    Apply(*s, DocumentWith("programChangeTable", broken));
    EXPECT_EQ(s->programChangeTable, before);
  }

  // A missing key resets the table to its default, unlike a broken one, which keeps it.
  json missing = DocumentWith("programChangeTable", valid);
  missing.erase("programChangeTable");
  Apply(*s, missing);
  EXPECT_EQ(s->programChangeTable, ProgramChangeTable());
}

TEST(ChunkExtension, BankBlocksAreTakenWholeOrKept) {
  auto s = NewSession();
  LoadVmem(s->unit.mVmemBank, 4);
  const json block = VmemBankToJson(s->unit.mVmemBank);
  ASSERT_EQ(block["format"], 1);
  // The VMEM block is format 1 with 4096 data bytes, and byte 57 is the first character of the
  // first voice's name.
  ASSERT_EQ(block["data"].size(), 4096u);
  EXPECT_EQ(block["data"][57], 'B');  // the first voice's name
  // An empty PMEM bank is written as null.
  EXPECT_TRUE(PmemBankToJson(PmemBank()).is_null());

  json pmem = {{"format", 1}, {"data", json::array()}};
  for (int i = 0; i < 2432; ++i) pmem["data"].push_back(0);
  PmemBank bank;
  ASSERT_TRUE(PmemBankFromJson(bank, pmem));
  ASSERT_TRUE(bank.present);

  json shortBlock = pmem;
  shortBlock["data"].erase(shortBlock["data"].begin());
  json highByte = pmem;
  highByte["data"][100] = 128;
  json otherFormat = pmem;
  otherFormat["format"] = 2;
  // A block one byte short, a byte above 127, another format or no object at all is refused and
  // leaves the bank present.
  for (const json& broken : {shortBlock, highByte, otherFormat, json("pmem")}) {
    EXPECT_FALSE(PmemBankFromJson(bank, broken));
    EXPECT_TRUE(bank.present);
  }
  // Null is accepted as an empty bank, so the read succeeds and clears the bank.
  EXPECT_TRUE(PmemBankFromJson(bank, json()));
  EXPECT_FALSE(bank.present);

  // In the document: a broken block keeps the bank, a missing one empties it.
  Apply(*s, DocumentWith("internalVmemBank", highByte));
  EXPECT_TRUE(s->unit.mVmemBank.present);
  // The default document holds no filled VMEM bank, so reading it empties the bank that the broken
  // block left in place.
  Apply(*s, DocumentWith("v", 2));
  EXPECT_FALSE(s->unit.mVmemBank.present);
}

TEST(ChunkExtension, StoredPerformanceIsReadFromItsOneKey) {
  json written;
  // Writing active puts the performance under "performance". Writing dormant into the same
  // document removes that key and adds "dormantPerformance".
  ASSERT_TRUE(WriteChunkPerformance(CustomPerformance(), true, written));
  const json performanceDocument = written["performance"];
  EXPECT_TRUE(WriteChunkPerformance(CustomPerformance(), false, written));
  EXPECT_FALSE(written.contains("performance"));
  EXPECT_TRUE(written.contains("dormantPerformance"));

  Performance invalid;
  // A pan of 101 fails the write, and no "performance" key is left behind.
  invalid.pan[0] = 101;
  EXPECT_FALSE(WriteChunkPerformance(invalid, true, written));
  EXPECT_FALSE(written.contains("performance"));

  struct Case {
    const char* name;
    json document;
    int result;
  };
  // The results are 0 for no usable key, 2 for active, 3 for dormant, and 1 for a broken active
  // key even with a good dormant one beside it. The output is filled only for 2 and 3.
  const Case cases[] = {
      {"not an object", json::array(), 0},
      {"neither key", json::object(), 0},
      {"active", {{"performance", performanceDocument}}, 2},
      {"dormant", {{"dormantPerformance", performanceDocument}}, 3},
      {"broken active beside a good dormant", {{"performance", 5}, {"dormantPerformance", performanceDocument}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Performance out;
    EXPECT_EQ(ReadChunkPerformance(c.document, out), c.result);
    EXPECT_EQ(out, c.result >= 2 ? CustomPerformance() : Performance());
  }
}

TEST(ChunkExtension, UnreadablePerformanceKeepsTheLiveOneButClearsItsPathAndFlags) {
  auto s = NewSession();
  s->Activate(CustomPerformance());
  s->performance.mPerformancePath = "Live.twp";
  s->performance.mPerformanceDirty = true;
  s->performance.mDormantPerformance.held = true;
  // Taken before the read, so the test can show that a failed read publishes no new generation.
  const uint64_t generation = s->performance.mPendingGeneration;

  json document = DocumentWith("performance", "broken");
  json dormant;
  ASSERT_TRUE(WriteChunkPerformance(test::OnePartPerformance(), false, dormant));
  document["dormantPerformance"] = dormant["dormantPerformance"];
  Apply(*s, document);
  EXPECT_EQ(s->performance.mPendingGeneration, generation);
  EXPECT_TRUE(s->performance.mPendingPerformance.active);
  EXPECT_EQ(s->performance.mPendingPerformance.performance, CustomPerformance());
  // The live performance and its generation stay in place, while the dormant hold, the path and
  // the dirty flag are all cleared, and the good dormant performance in the document is not taken.
  EXPECT_FALSE(s->performance.mDormantPerformance.held);
  EXPECT_TRUE(s->performance.mPerformancePath.empty());
  EXPECT_FALSE(s->performance.mPerformanceDirty);
}

TEST(ChunkExtension, ControllersAndTheTwoParametersFallBackOneByOne) {
  struct Case {
    const char* name;
    const char* key;
    json value;
    std::function<void(const Session&)> check;
  };
  // Each case replaces one key on top of the non-default values set below. A member that falls
  // back to -1 can thus be told apart from one kept as it was.
  const Case cases[] = {
      {"part field 120 is no controller", "ccPerformance", {{"part3.volume", 120}, {"part1.pan", 119}},
       [](const Session& s) {
         // A part field of 120 is dropped while 119 is taken, and an array for the part fields
         // resets slot 0 from 50 to -1.
         EXPECT_EQ(s.plugin.partField[9], -1);
         EXPECT_EQ(s.plugin.partField[0], 119);
       }},
      {"part fields not an object", "ccPerformance", json::array({1, 2}),
       [](const Session& s) { EXPECT_EQ(s.plugin.partField[0], -1); }},
      {"preset controllers", "ccActions", {{"presetPrev", 0}, {"presetNext", 7.0}},
       [](const Session& s) { EXPECT_EQ(s.plugin.presetNav, (std::array<int, 2>{0, -1})); }},
      {"polyphony controller 120", "ccMap", {{"polyphony", 120}},
       [](const Session& s) {
         // Controller 120 is kept in slot 319 but maps no parameter, and output.stage, missing
         // from the map, falls back to -1.
         EXPECT_EQ(s.plugin.values[319], 120.0);
         EXPECT_EQ(s.plugin.ccMap[159], -1);
         EXPECT_EQ(s.plugin.values[318], -1.0);
       }},
      {"analog out above 1", "params", {{"output.stage", 1.7}, {"polyphony", 2.0 / 3.0}},
       [](const Session& s) {
         // An output stage of 1.7 falls back to 1.0 on its own, while polyphony at 2/3 is still
         // read as 2.
         EXPECT_EQ(s.plugin.values[158], 1.0);
         EXPECT_EQ(s.plugin.values[159], 2.0);
       }},
      {"polyphony as text", "params", {{"output.stage", 0}, {"polyphony", "32"}},
       [](const Session& s) {
         EXPECT_EQ(s.plugin.values[158], 0.0);
         EXPECT_EQ(s.plugin.values[159], 1.0);
       }},
      {"voice number 160", "selectedSingleVoiceNumber", 160,
       [](const Session& s) { EXPECT_EQ(s.unit.mSelectedSingleVoiceNumber, -1); }},
      {"voice number 3.0", "selectedSingleVoiceNumber", 3.0,
       [](const Session& s) { EXPECT_EQ(s.unit.mSelectedSingleVoiceNumber, -1); }},
      {"voice number 159", "selectedSingleVoiceNumber", 159,
       [](const Session& s) { EXPECT_EQ(s.unit.mSelectedSingleVoiceNumber, 159); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = NewSession();
    s->plugin.partField[0] = 50;
    s->plugin.presetNav = {1, 2};
    s->plugin.values[319] = 7.0;
    s->unit.mSelectedSingleVoiceNumber = 4;
    Apply(*s, DocumentWith(c.key, c.value));
    c.check(*s);
  }
}

// Cut-off text reads like a document with no members: the setup returns to its default and the
// dormant performance is held. The log calls the document present, not absent.
TEST(ChunkExtension, TextThatIsNoJsonReadsAsAnEmptyDocument) {
  auto s = NewSession();
  s->unit.mSystemSetup = SystemSetup{5, 2, true, false};
  const LogCapture log;
  ChunkExt(std::string_view("{\"v\":2,"), s->state, s->plugin);
  EXPECT_EQ(s->unit.mSystemSetup, SystemSetup());
  EXPECT_TRUE(s->performance.mDormantPerformance.held);
  const Lines lines = log.Lines("ChunkExt: present");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ChunkExt: present, performance=no", 0), 0u);
}

}  // namespace
}  // namespace tarn
