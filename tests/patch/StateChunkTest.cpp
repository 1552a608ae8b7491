// The host state chunk: its byte layout, a save and restore of the whole
// state (and a second save equal to the first), the older layouts made by
// hand, and chunks whose lengths or values cannot be right.
#include "patch/StateChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/patch/StateChunkTestSupport.h"

namespace tarn {
namespace {

using test::LogCapture;
using test::Session;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Little-endian doubles, typed out.
const Bytes kOne = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
const Bytes kTwo = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
const Bytes kTwenty = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x40};
// kNaN and kInfinity are the non-finite values a restore must not write into a parameter.
const Bytes kNaN = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F};
const Bytes kInfinity = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F};

void Append(Bytes& chunk, const Bytes& bytes) { chunk.insert(chunk.end(), bytes.begin(), bytes.end()); }

// count doubles of 1.0.
Bytes Ones(int count) {
  // 316 of these make the 2528-byte parameter block every restore expects.
  Bytes chunk;
  for (int k = 0; k < count; ++k) Append(chunk, kOne);
  return chunk;
}

// Overwrites the place-th double in place; the chunk must already reach that far.
void Put(Bytes& chunk, int place, const Bytes& value) { std::memcpy(chunk.data() + place * 8, value.data(), 8); }

// A length field and the text.
Bytes Text(const std::string& text) {
  // Only the low byte of the four-byte little-endian length is written and the other three stay
  // zero, so texts longer than 255 bytes cannot be built here.
  Bytes bytes(4 + text.size(), 0x00);
  bytes[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + 4);
  return bytes;
}

std::unique_ptr<Session> NewSession() { return std::make_unique<Session>(); }

// A Performance playing, so that a reset of the Performance state shows.
void MakeLive(Session& s) {
  // A playing Performance, a path and a bank state, all of which a restore is expected to replace.
  s.Activate(test::OnePartPerformance());
  s.performance.mPerformancePath = "Live.twp";
  s.bankState = "old bank";
}

// True when nothing is pending and Init SINGLE is held dormant under its own path.
bool ResetToInitSingle(const Session& s) {
  return !s.performance.mPendingPerformance.active && s.performance.mDormantPerformance.held &&
         s.performance.mPerformancePath == "- Initialize/Init SINGLE.twp";
}

TEST(StateChunk, LayoutHoldsTheDoublesAndLengthPrefixedTexts) {
  auto s = NewSession();
  s->plugin.values[0] = 1.0;
  s->plugin.values[157] = 2.0;
  s->plugin.values[158] = 0.0;  // travels in the extension
  s->plugin.values[160] = 20.0;
  s->plugin.values[317] = 1.0;
  // The bank state holds a zero byte; only the three bytes before it are saved.
  s->bankState = std::string("xyz\0tail", 8);
  s->ports.openIn = "TX In";

  // Two bytes already in the buffer: the save must append after them.
  Bytes chunk{0xAA, 0xBB};
  const LogCapture log;
  ASSERT_TRUE(SerializeStateChunk(chunk, s->links));
  EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 2), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(Bytes(chunk.begin() + 2, chunk.begin() + 10), kOne);               // parameter 0
  EXPECT_EQ(Bytes(chunk.begin() + 2 + 157 * 8, chunk.begin() + 2 + 158 * 8), kTwo);     // parameter 157
  // Slot 158 holds parameter 160, so parameters 158 and 159 are not among the doubles; parameter
  // 317 fills the last slot, 315.
  EXPECT_EQ(Bytes(chunk.begin() + 2 + 158 * 8, chunk.begin() + 2 + 159 * 8), kTwenty);  // parameter 160
  EXPECT_EQ(Bytes(chunk.begin() + 2 + 315 * 8, chunk.begin() + 2 + 316 * 8), kOne);     // parameter 317
  // The texts begin after the two prefix bytes and 316 doubles: 2 + 2528 = 2530.
  const size_t texts = 2 + 316 * 8;
  EXPECT_EQ(Bytes(chunk.begin() + texts, chunk.begin() + texts + 7), (Bytes{0x03, 0x00, 0x00, 0x00, 'x', 'y', 'z'}));
  // The input port "TX In" takes a four-byte length of 5 and five bytes, then the empty output
  // port is a bare zero length: 7 + 9 + 4 = 20 bytes of texts in all.
  EXPECT_EQ(Bytes(chunk.begin() + texts + 7, chunk.begin() + texts + 20),
            (Bytes{0x05, 0x00, 0x00, 0x00, 'T', 'X', ' ', 'I', 'n', 0x00, 0x00, 0x00, 0x00}));

  const size_t extension = texts + 20;
  // The extension's four-byte little-endian length, followed by that many bytes of text between
  // braces reaching exactly to the end of the chunk.
  const int length = chunk[extension] | chunk[extension + 1] << 8 | chunk[extension + 2] << 16 | chunk[extension + 3] << 24;
  ASSERT_EQ(chunk.size(), extension + 4 + static_cast<size_t>(length));
  EXPECT_EQ(chunk[extension + 4], '{');
  EXPECT_EQ(chunk.back(), '}');
  // Exactly one summary line, with the chunk size, the saved bank length of 3 and the extension
  // length.
  EXPECT_EQ(log.Lines("SerializeState:"),
            Lines{"SerializeState: total=" + std::to_string(chunk.size()) +
                  " bytes, bank=3, midiIn='TX In', midiOut='', ext=" + std::to_string(length)});
  // The save counts one snapshot sync.
  EXPECT_EQ(s->plugin.snapshotSyncs, 1);
}

TEST(StateChunk, WholeStateSurvivesSaveAndRestoreAndSavesAgainTheSame) {
  auto from = NewSession();
  for (int index = 0; index < 320; ++index) {
    const test::ParamRange range = test::ParamRangeOf(index);
    // Each parameter at 37% of its range, passed through Constrain so the value is one the plug-in
    // keeps.
    from->plugin.values[index] = from->plugin.Constrain(index, range.minimum + (range.maximum - range.minimum) * 0.37);
  }
  from->plugin.values[158] = 0.0;
  from->plugin.values[319] = 64.0;
  from->plugin.partField[2] = 9;
  from->plugin.presetNav = {3, 4};
  from->bankState = R"({"bank":"Factory","selected":5})";
  from->ports.openIn = "TX81Z In";
  from->ports.openOut = "TX81Z Out";
  Performance performance = test::OnePartPerformance();
  performance.common.name[0] = 'Z';
  from->Activate(performance);
  from->performance.mPerformancePath = "Sets/Z.twp";
  from->performance.mPerformanceDirty = true;
  from->unit.mSystemSetup = SystemSetup{2, 1, false, true};
  from->unit.mSelectedSingleVoiceNumber = 12;
  from->effects.mParkedEffects.snapshot.values[9] = 0.75;
  from->effects.mParkedEffects.patchVolumeDb = 4.5;

  Bytes chunk{0x01, 0x02, 0x03};
  ASSERT_TRUE(SerializeStateChunk(chunk, from->links));

  auto to = NewSession();
  // Start 3 skips the three prefix bytes; the result is the position reached, here the end of the
  // chunk.
  EXPECT_EQ(UnserializeStateChunk(chunk, 3, to->links), static_cast<int>(chunk.size()));
  EXPECT_EQ(to->plugin.values, from->plugin.values);
  EXPECT_EQ(to->bankState, from->bankState);
  // Port names are only requested and flagged for a later restore, not opened.
  EXPECT_EQ(to->ports.requestedIn, "TX81Z In");
  EXPECT_EQ(to->ports.requestedOut, "TX81Z Out");
  EXPECT_TRUE(to->ports.restorePending);
  // The Performance comes back active and equal field by field.
  EXPECT_TRUE(to->performance.mPendingPerformance.active);
  EXPECT_EQ(to->performance.mPendingPerformance.performance, performance);
  EXPECT_EQ(to->performance.mPerformancePath, "Sets/Z.twp");
  EXPECT_TRUE(to->performance.mPerformanceDirty);
  EXPECT_EQ(to->unit.mSystemSetup, from->unit.mSystemSetup);
  EXPECT_EQ(to->unit.mSelectedSingleVoiceNumber, 12);
  EXPECT_EQ(to->effects.mParkedEffects, from->effects.mParkedEffects);
  EXPECT_EQ(to->plugin.partField, from->plugin.partField);
  EXPECT_EQ(to->plugin.presetNav, from->plugin.presetNav);

  // Every parameter's reaction ran once, in index order, after the mirror was refreshed.
  std::vector<int> all(320);
  for (int index = 0; index < 320; ++index) all[index] = index;
  // Every parameter's reaction fires once, from 0 to 319 in order.
  EXPECT_EQ(to->plugin.paramChanges, all);
  EXPECT_EQ(to->plugin.mirrorRefreshes, 1);
  EXPECT_TRUE(to->resendAllParams.load());

  // The save writes the open port names, so they are opened before saving again; the second chunk
  // must match the first byte for byte.
  to->ports.openIn = to->ports.requestedIn;
  to->ports.openOut = to->ports.requestedOut;
  Bytes again{0x01, 0x02, 0x03};
  ASSERT_TRUE(SerializeStateChunk(again, to->links));
  EXPECT_TRUE(again == chunk);
}

struct LayoutCase {
  const char* name;
  Bytes tail;           // what follows the 316 doubles
  int position;         // the expected result
  std::string line;     // the restore's own line
  std::string bankState;
  // How many times ports were requested.
  int portRequests;
  // Requested names; "unchanged" where the restore never reaches a port text, so the session's
  // starting value remains.
  std::string in;
  std::string out;
  // Whether a port restore is flagged pending.
  bool pending;
};

TEST(StateChunk, OlderLayoutsAreReadAsFarAsTheyGo) {
  const int doubles = 316 * 8;  // 2528
  Bytes full = Text("hello");
  Append(full, Text("IN"));
  Append(full, Text("OUT"));
  // Each text adds its four-byte length and its bytes: "hello" 9, "IN" 6 and "OUT" 7, so the
  // positions are 2537, 2543 and 2550.
  const LayoutCase cases[] = {
      {"doubles only", {}, doubles, "UnserializeState: legacy chunk without bank state", "", 0, "unchanged",
       "unchanged", false},
      {"bank state", Text("hello"), doubles + 9, "UnserializeState: bank=5 bytes, no MIDI port / ext block (legacy)",
       "hello", 1, "", "", false},
      {"input port", [] { Bytes b = Text("hello"); Append(b, Text("IN")); return b; }(), doubles + 15,
       "UnserializeState: bank=5 bytes, midiIn='IN', no MIDI out / ext block (legacy)", "hello", 1, "IN", "", true},
      {"both ports", full, doubles + 22,
       "UnserializeState: bank=5 bytes, midiIn='IN', midiOut='OUT', no ext block (legacy)", "hello", 1, "IN", "OUT",
       true},
      // Three stray bytes cannot hold a length: the chunk ends there.
      {"stray bytes", {0x01, 0x02, 0x03}, doubles, "UnserializeState: legacy chunk without bank state", "", 0,
       "unchanged", "unchanged", false},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = NewSession();
    MakeLive(*s);
    // Every double is 1.0; the check of values[200] below shows the block was applied.
    Bytes chunk = Ones(316);
    Append(chunk, c.tail);
    const LogCapture log;
    // Start 0: the chunk holds nothing before the doubles.
    EXPECT_EQ(UnserializeStateChunk(chunk, 0, s->links), c.position);
    EXPECT_EQ(log.Lines("UnserializeState:"),
              (Lines{"UnserializeState: chunk=" + std::to_string(chunk.size()) + " bytes, v1 params end at 2528",
                     c.line}));
    EXPECT_EQ(log.Lines("ChunkExt: absent (legacy)").size(), 1u);
    // None of these layouts carries an extension, and each leaves the live Performance replaced by
    // Init SINGLE.
    EXPECT_TRUE(ResetToInitSingle(*s));
    EXPECT_EQ(s->bankState, c.bankState);
    // Ports are requested once as soon as a bank state is read; a pending port restore needs at
    // least the input name.
    EXPECT_EQ(s->ports.requests, c.portRequests);
    EXPECT_EQ(s->ports.requestedIn, c.in);
    EXPECT_EQ(s->ports.requestedOut, c.out);
    EXPECT_EQ(s->ports.restorePending, c.pending);
    EXPECT_EQ(s->plugin.values[200], 1.0);
  }
}

TEST(StateChunk, CompleteChunkHandsItsExtensionOn) {
  auto s = NewSession();
  MakeLive(*s);
  Bytes chunk = Ones(316);
  // An empty bank state and output port, input "IN", then an extension of 31 bytes, the length of
  // its JSON text.
  Append(chunk, Text(""));
  Append(chunk, Text("IN"));
  Append(chunk, Text(""));
  Append(chunk, Text(R"({"selectedSingleVoiceNumber":9})"));
  const LogCapture log;
  EXPECT_EQ(UnserializeStateChunk(chunk, 0, s->links), static_cast<int>(chunk.size()));
  EXPECT_EQ(log.Lines("UnserializeState: bank"),
            Lines{"UnserializeState: bank=0 bytes, midiIn='IN', midiOut='', ext=31 bytes"});
  // The extension's selectedSingleVoiceNumber reaches the unit state.
  EXPECT_EQ(s->unit.mSelectedSingleVoiceNumber, 9);
  EXPECT_EQ(s->bankState, "");
  EXPECT_EQ(s->ports.requestedOut, "");
  EXPECT_TRUE(s->ports.restorePending);
  EXPECT_EQ(log.Lines("ChunkExt: present").size(), 1u);
}

TEST(StateChunk, RefusedChunkChangesNothing) {
  struct Case {
    const char* name;
    Bytes chunk;
    int start;
  };
  Bytes cut = Ones(316);
  Append(cut, Text("new bank"));
  // 700 bytes end inside the doubles, well before the bank text.
  cut.resize(700);  // a good chunk cut inside the doubles
  // Each chunk leaves fewer than 316 whole doubles from its start: 315 doubles are 2520 bytes, a
  // start of 8 leaves 2520 too, 2529 lies past the 2528 bytes and -1 lies before them.
  const Case cases[] = {
      {"315 doubles", Ones(315), 0},
      {"cut to 700 bytes", cut, 0},
      {"316 doubles from a start 8 bytes in", Ones(316), 8},
      {"start beyond the chunk", Ones(316), 2529},
      {"negative start", Ones(316), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = NewSession();
    MakeLive(*s);
    // Parameters zeroed and 317 set to 55, so any write from the chunk of ones would show.
    for (int index = 0; index < test::FakePlugin::kParams; ++index) s->plugin.values[index] = 0.0;
    s->plugin.values[317] = 55.0;
    const LogCapture log;
    // -1 with a single log line; nothing else happens.
    EXPECT_EQ(UnserializeStateChunk(c.chunk, c.start, s->links), -1);
    EXPECT_EQ(log.Lines("UnserializeState:"),
              Lines{"UnserializeState: chunk=" + std::to_string(c.chunk.size()) + " bytes, v1 params rejected (-1)"});
    for (int index : {0, 26, 76, 157, 160, 316}) EXPECT_EQ(s->plugin.values[index], 0.0) << index;
    EXPECT_EQ(s->plugin.values[317], 55.0);
    EXPECT_TRUE(s->plugin.paramChanges.empty());
    EXPECT_FALSE(s->resendAllParams.load());
    // The live Performance, its path, the bank state and the ports are all left as MakeLive set
    // them.
    EXPECT_TRUE(s->performance.mPendingPerformance.active);
    EXPECT_EQ(s->performance.mPerformancePath, "Live.twp");
    EXPECT_EQ(s->bankState, "old bank");
    EXPECT_EQ(s->ports.requests, 0);
  }
}

TEST(StateChunk, ValuesThatAreNoNumberKeepTheParameterAndOthersAreClamped) {
  auto s = NewSession();
  Bytes chunk = Ones(316);
  // Slots 5 and 6 get the non-finite values, slots 107 and 104 a value of 20 each.
  Put(chunk, 5, kNaN);
  Put(chunk, 6, kInfinity);
  Put(chunk, 107, kTwenty);  // an effect type of 20
  Put(chunk, 104, kTwenty);  // master volume 20 dB
  const LogCapture log;
  // Only the doubles are present, so reading stops at 2528.
  EXPECT_EQ(UnserializeStateChunk(chunk, 0, s->links), 2528);
  // The non-finite ones keep what those parameters held before, 0 and 3, and log it; each 20 is
  // clamped into range, to 15 and 12.
  EXPECT_EQ(s->plugin.values[5], 0.0);
  EXPECT_EQ(s->plugin.values[6], 3.0);
  EXPECT_EQ(s->plugin.values[107], 15.0);
  EXPECT_EQ(s->plugin.values[104], 12.0);
  EXPECT_EQ(log.Lines("UnserializeState: parameter"),
            (Lines{"UnserializeState: parameter 5 holds no finite number; it keeps 0",
                   "UnserializeState: parameter 6 holds no finite number; it keeps 3"}));
}

TEST(StateChunk, LengthThatCannotBeRightIsAnEmptyTextThatEndsTheChunk) {
  struct Case {
    const char* name;
    Bytes tail;
    int position;
    Lines lines;  // after "v1 params end at 2528"
    std::string bankState;
    std::string in;
    std::string out;
    bool pending;
    const char* extension;  // the ChunkExt line
  };
  // A length that cannot fit the bytes left is read as an empty text and ends the chunk right
  // after its length field: 2528 + 4 = 2532 for the bank state, 2537 + 4 = 2541 for the input port
  // after "hello", and 2545 + 4 = 2549 for the extension after an empty bank, "IN" and "OUT".
  const Case cases[] = {
      {"bank state longer than the chunk", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, 2532,
       {"UnserializeState: bank state length 2147483647 at 2528 does not fit the 1 bytes left; it is read as empty "
        "and the chunk ends there",
        "UnserializeState: bank=0 bytes, no MIDI port / ext block (legacy)"},
       "", "", "", false, "ChunkExt: absent (legacy)"},
      {"negative bank state length", {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'I', 'N'}, 2532,
       {"UnserializeState: bank state length -1 at 2528 does not fit the 6 bytes left; it is read as empty and the "
        "chunk ends there",
        "UnserializeState: bank=0 bytes, no MIDI port / ext block (legacy)"},
       "", "", "", false, "ChunkExt: absent (legacy)"},
      {"input port name cut short", [] { Bytes b = Text("hello"); Append(b, {0x09, 0x00, 0x00, 0x00, 'I', 'N'});
                                         return b; }(), 2541,
       {"UnserializeState: MIDI input port name length 9 at 2537 does not fit the 2 bytes left; it is read as empty "
        "and the chunk ends there",
        "UnserializeState: bank=5 bytes, midiIn='', no MIDI out / ext block (legacy)"},
       "hello", "", "", true, "ChunkExt: absent (legacy)"},
      {"extension cut short", [] { Bytes b = Text(""); Append(b, Text("IN")); Append(b, Text("OUT"));
                                   Append(b, {0x10, 0x00, 0x00, 0x00, '{', '}'}); return b; }(), 2549,
       {"UnserializeState: extension length 16 at 2545 does not fit the 2 bytes left; it is read as empty and the "
        "chunk ends there",
        "UnserializeState: bank=0 bytes, midiIn='IN', midiOut='OUT', ext=0 bytes"},
       "", "IN", "OUT", true, "ChunkExt: present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = NewSession();
    MakeLive(*s);
    Bytes chunk = Ones(316);
    Append(chunk, c.tail);
    const LogCapture log;
    EXPECT_EQ(UnserializeStateChunk(chunk, 0, s->links), c.position);
    Lines expected{"UnserializeState: chunk=" + std::to_string(chunk.size()) + " bytes, v1 params end at 2528"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(log.Lines("UnserializeState:"), expected);
    // An extension read as empty still counts as present.
    EXPECT_EQ(log.Lines(c.extension).size(), 1u);
    // Every case still ends with Init SINGLE dormant and ports requested once.
    EXPECT_TRUE(ResetToInitSingle(*s));
    EXPECT_EQ(s->bankState, c.bankState);
    EXPECT_EQ(s->ports.requests, 1);
    EXPECT_EQ(s->ports.requestedIn, c.in);
    EXPECT_EQ(s->ports.requestedOut, c.out);
    // Once the input field is reached, a port restore is pending even when its name is read as
    // empty.
    EXPECT_EQ(s->ports.restorePending, c.pending);
    EXPECT_EQ(s->plugin.values[200], 1.0);
  }
}

TEST(StateChunk, TextsEndAtTheirFirstZeroByte) {
  auto s = NewSession();
  Bytes chunk = Ones(316);
  // Length 5 takes all five bytes, "ab", a zero and "cd", so reading continues at 2537, but the
  // text stops at the zero.
  Append(chunk, {0x05, 0x00, 0x00, 0x00, 'a', 'b', 0x00, 'c', 'd'});
  EXPECT_EQ(UnserializeStateChunk(chunk, 0, s->links), 2528 + 9);
  EXPECT_EQ(s->bankState, "ab");
}

TEST(StateChunk, StoredControllerMapChangesOnlyTheEntriesThatDiffer) {
  auto s = NewSession();
  Bytes chunk;
  for (int k = 0; k < 316; ++k) {
    // StateChunkParamIndex gives the parameter stored in slot k.
    const int index = StateChunkParamIndex(k);
    // Every value at its default except parameter 167, which is set to 7.
    const double value = index == 167 ? 7.0 : test::ParamRangeOf(index).defaultValue;
    chunk.resize(chunk.size() + 8);
    std::memcpy(chunk.data() + chunk.size() - 8, &value, 8);
  }
  UnserializeStateChunk(chunk, 0, s->links);
  // Only controller map entry 7 changes and is reset; entries whose stored value matches are left
  // alone.
  EXPECT_EQ(s->plugin.ccMap[7], 7);
  EXPECT_EQ(s->plugin.ccMapResets, std::vector<int>{7});
}

}  // namespace
}  // namespace tarn
