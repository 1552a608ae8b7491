// Effect snapshots: the "effects" object's keys and tolerant reading, and the
// two-sided store that keeps the Single voice's and the Performance's effect
// settings apart, with and without "FX Chain Lock".
#include "patch/EffectSnapshot.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using nlohmann::json;

constexpr double kDefault = 0.25;  // every effect parameter's default in this fixture

// The plug-in's parameters as plain normalised values.
class FakeParams : public EffectParamAccess {
 public:
  // Keeps a reference to the shared state so each write can see whether the suppression flag was
  // raised at that moment.
  explicit FakeParams(EffectSnapshotState& state) : mState(state) { values.fill(kDefault); }

  double NormalizedValue(int index) const override { return values[index]; }
  double NormalizedDefault(int) const override { return kDefault; }
  // unsuppressedSets counts only the writes made while mSuppressEffectsEdited was false. Comparing
  // it with sets shows whether a caller raised the flag around its writes.
  void SetNormalizedFromUi(int index, double normalized) override {
    values[index] = normalized;
    ++sets;
    if (!mState.mSuppressEffectsEdited) ++unsuppressedSets;
  }
  void ResetActiveEffects() override { ++resets; }
  double PatchVolumeDb() const override { return volumeDb; }
  double PatchVolumeDefaultDb() const override { return 0.0; }
  // A given record receives the volume under "106", the same index-as-string form used for the
  // effect writes.
  void SetPatchVolumeDb(double db, json* record) override {
    volumeDb = db;
    if (record != nullptr) (*record)["106"] = db;
  }
  bool FxChainLocked() const override { return locked; }

  EffectChainSnapshot Live() const { return CaptureEffectSnapshot(*this); }

  // Indexed by parameter: the tests put the 45 effect values at 107 to 151, the patch volume at
  // 106, and use 152 as an untouched neighbour.
  std::array<double, 320> values{};
  double volumeDb = 0.0;
  bool locked = false;
  int sets = 0;
  int unsuppressedSets = 0;
  int resets = 0;

 private:
  EffectSnapshotState& mState;
};

EffectChainSnapshot Filled(double value) {
  EffectChainSnapshot snapshot;
  snapshot.values.fill(value);
  return snapshot;
}

class EffectSnapshotTest : public ::testing::Test {
 protected:
  EffectSnapshotTest() { InitEffectSnapshotState(state, params); }

  EffectSnapshotState state;
  // Declared after state so that state already exists when params binds its reference.
  FakeParams params{state};
};

// Slots 0 to 4 become fx1 to fx5; k 0 is the type and k 1 to 8 give p0 to p7, one less than k.
// Slot 5, slot -1 and k 9 give an empty key.
TEST(EffectParamKeyTest, NamesSlotTypeAndValues) {
  struct Case {
    int slot;
    int k;
    const char* key;
  };
  const Case cases[] = {{0, 0, "fx1.type"}, {0, 1, "fx1.p0"}, {0, 8, "fx1.p7"}, {2, 4, "fx3.p3"},
                        {4, 0, "fx5.type"}, {4, 8, "fx5.p7"}, {5, 0, ""},      {0, 9, ""},
                        {-1, 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(EffectParamKey(c.slot, c.k), c.key) << c.slot << "," << c.k;
}

// Value i/64 marks snapshot index slot*9 + k, so fx2.type is index 9 and fx5.p7 is 4*9+8 = 44,
// with 5*9 = 45 keys in all. Every key is present, so the 0.9 fallback never shows.
TEST(EffectSnapshotJsonTest, WritesFortyFiveKeysAndReadsThemBack) {
  EffectChainSnapshot snapshot;
  for (int i = 0; i < kEffectSnapshotSize; ++i) snapshot.values[i] = i / 64.0;
  const json object = EffectSnapshotToJson(snapshot);
  ASSERT_EQ(object.size(), 45u);
  EXPECT_EQ(object.at("fx1.type"), 0.0);
  EXPECT_EQ(object.at("fx1.p7"), 8 / 64.0);
  EXPECT_EQ(object.at("fx2.type"), 9 / 64.0);
  EXPECT_EQ(object.at("fx5.p7"), 44 / 64.0);
  EXPECT_EQ(EffectSnapshotFromJson(object, Filled(0.9)), snapshot);
}

// Numbers, integers included, are clamped to 0..1, while the string, the null and the unknown key
// leave the fallback. fx3.p0 is index 2*9+1 = 19 and fx4.p0 is 3*9+1 = 28. Input that is not an
// object returns the fallback whole.
TEST(EffectSnapshotJsonTest, ReadsNumbersClampedAndKeepsTheFallbackForTheRest) {
  const EffectChainSnapshot fallback = Filled(kDefault);
  const json object = {{"fx1.type", 0.5}, {"fx2.p3", "x"}, {"fx3.p0", 7}, {"fx3.p1", -2},
                       {"fx4.p0", 1},     {"fx5.p7", nullptr}, {"unknown", 0.75}};
  const EffectChainSnapshot read = EffectSnapshotFromJson(object, fallback);
  EffectChainSnapshot expected = fallback;
  expected.values[0] = 0.5;   // fx1.type
  expected.values[19] = 1.0;  // fx3.p0 = 7
  expected.values[20] = 0.0;  // fx3.p1 = -2
  expected.values[28] = 1.0;  // fx4.p0 = 1 (an integer)
  EXPECT_EQ(read, expected);

  EXPECT_EQ(EffectSnapshotFromJson(json::array({0.5}), fallback), fallback);
  EXPECT_EQ(EffectSnapshotFromJson(json(), fallback), fallback);
}

TEST_F(EffectSnapshotTest, ApplyEffectsJsonSetsEveryParameterAndRecordsIt) {
  params.values.fill(0.9);
  json record = json::object();
  EXPECT_EQ(ApplyEffectsJson(params, json::object({{"fx2.type", 0.5}}), record), 45);
  // Keys missing from the object take the parameter's default, not its current 0.9; fx2.type lands
  // at 107 + 9 = 116.
  for (int index = 107; index <= 151; ++index) {
    const double expected = index == 116 ? 0.5 : kDefault;
    EXPECT_EQ(params.values[index], expected) << index;
    EXPECT_EQ(record.at(std::to_string(index)), expected) << index;
  }
  EXPECT_EQ(record.size(), 45u);
  EXPECT_EQ(params.values[106], 0.9);  // patch volume and the rest untouched
  EXPECT_EQ(params.values[152], 0.9);
  // Unlike ApplyEffectSnapshot, this path neither resets the effects nor raises the suppression
  // flag.
  EXPECT_EQ(params.resets, 0);
  EXPECT_EQ(params.unsuppressedSets, 45);

  json again = json::object();
  // Input that is not an object acts like an empty object: 116 is written back from 0.5 to the
  // default.
  ApplyEffectsJson(params, json("not an object"), again);
  EXPECT_EQ(params.Live(), Filled(kDefault));
}

// Snapshot index i goes to parameter 107 + i, so 1.5 at index 3 reaches 110 as 1.0 and -1.0 at
// index 4 reaches 111 as 0.0. The effects are reset once, and the flag is up for all 45 writes and
// down afterwards.
TEST_F(EffectSnapshotTest, ApplySnapshotResetsEffectsAndSuppressesEditMarks) {
  EffectChainSnapshot snapshot = Filled(0.5);
  snapshot.values[3] = 1.5;
  snapshot.values[4] = -1.0;
  json record = json::object();
  ApplyEffectSnapshot(params, state, snapshot, &record);
  EXPECT_EQ(params.resets, 1);
  EXPECT_EQ(params.sets, 45);
  EXPECT_EQ(params.unsuppressedSets, 0);
  EXPECT_FALSE(state.mSuppressEffectsEdited);
  EXPECT_EQ(params.values[110], 1.0);
  EXPECT_EQ(params.values[111], 0.0);
  EXPECT_EQ(params.values[151], 0.5);
  EXPECT_EQ(record.size(), 45u);
  EXPECT_EQ(record.at("110"), 1.0);
}

// The first load from the Single side parks the live chain and volume, keeps the Performance's
// copy as dormant, applies it and clears the Performance edit mark. A second load while the
// Performance is live changes the applied chain but not the parked settings.
TEST_F(EffectSnapshotTest, LoadingPerformancesParksTheSingleSettingsOnce) {
  params.values.fill(0.1);  // the Single voice's settings
  params.volumeDb = -3.0;
  state.mPerformanceEffectsEdited = true;

  ParkAndApplyEffectSnapshot(params, state, Filled(0.6), 2.0);
  EXPECT_TRUE(state.mLiveSnapshotIsPerformance);
  EXPECT_EQ(state.mParkedEffects, (StoredEffectSettings{Filled(0.1), -3.0}));
  EXPECT_EQ(state.mDormantEffects, (StoredEffectSettings{Filled(0.6), 2.0}));
  EXPECT_EQ(params.Live(), Filled(0.6));
  EXPECT_EQ(params.volumeDb, 2.0);
  EXPECT_FALSE(state.mPerformanceEffectsEdited);

  ParkAndApplyEffectSnapshot(params, state, Filled(0.7), 4.0);
  EXPECT_EQ(state.mParkedEffects, (StoredEffectSettings{Filled(0.1), -3.0}));
  EXPECT_EQ(params.Live(), Filled(0.7));

  // Back to the Single voice: its settings return, the Performance's are kept.
  SwitchEffectSnapshot(params, state, false);
  EXPECT_FALSE(state.mLiveSnapshotIsPerformance);
  EXPECT_EQ(params.Live(), Filled(0.1));
  EXPECT_EQ(params.volumeDb, -3.0);
  EXPECT_EQ(state.mDormantEffects, (StoredEffectSettings{Filled(0.7), 4.0}));
}

// A switch applies the dormant chain and parks the live one with its volume, here 0.0, and a
// repeat switch writes nothing. Switching back stores the edited chain, where parameter 130 is
// snapshot index 23.
TEST_F(EffectSnapshotTest, SwitchingKeepsEachSidesEditsAndIgnoresARepeat) {
  params.values.fill(0.3);
  state.mDormantEffects = StoredEffectSettings{Filled(0.8), 6.0};

  SwitchEffectSnapshot(params, state, true);
  EXPECT_EQ(params.Live(), Filled(0.8));
  EXPECT_EQ(params.volumeDb, 6.0);
  EXPECT_EQ(state.mParkedEffects, (StoredEffectSettings{Filled(0.3), 0.0}));

  params.values[130] = 0.45;  // the user edits the Performance's chain
  const int setsBefore = params.sets;
  SwitchEffectSnapshot(params, state, true);
  EXPECT_EQ(params.sets, setsBefore);
  EXPECT_EQ(params.values[130], 0.45);

  SwitchEffectSnapshot(params, state, false);
  EXPECT_EQ(params.Live(), Filled(0.3));
  EffectChainSnapshot edited = Filled(0.8);
  edited.values[130 - 107] = 0.45;
  EXPECT_EQ(state.mDormantEffects, (StoredEffectSettings{edited, 6.0}));
}

// While locked, a switch only flips mLiveSnapshotIsPerformance, writing no parameter and touching
// neither stored side.
TEST_F(EffectSnapshotTest, ChainLockLeavesLiveAndStoredSettingsAlone) {
  params.values.fill(0.3);
  params.volumeDb = 1.0;
  params.locked = true;
  const StoredEffectSettings parkedBefore = state.mParkedEffects;
  const StoredEffectSettings dormantBefore = state.mDormantEffects;

  SwitchEffectSnapshot(params, state, true);
  EXPECT_TRUE(state.mLiveSnapshotIsPerformance);
  SwitchEffectSnapshot(params, state, false);
  EXPECT_FALSE(state.mLiveSnapshotIsPerformance);
  EXPECT_EQ(params.Live(), Filled(0.3));
  EXPECT_EQ(params.volumeDb, 1.0);
  EXPECT_EQ(params.sets, 0);
  EXPECT_EQ(state.mParkedEffects, parkedBefore);
  EXPECT_EQ(state.mDormantEffects, dormantBefore);

  // Loading a Performance while locked stores its settings but applies nothing.
  ParkAndApplyEffectSnapshot(params, state, Filled(0.6), 2.0);
  EXPECT_EQ(state.mDormantEffects, (StoredEffectSettings{Filled(0.6), 2.0}));
  EXPECT_EQ(state.mParkedEffects, parkedBefore);
  EXPECT_EQ(params.Live(), Filled(0.3));
}

}  // namespace
}  // namespace tarn
