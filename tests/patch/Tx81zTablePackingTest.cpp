/*
 * Checks how the effect block, the program-change table and the octave and full micro-tune tables
 * are packed into bytes. Each fixture decodes to known values and then encodes back to the same
 * bytes. The tested out-of-range bytes and short buffers make a decode fail without changing its
 * output. BuildTableSysEx wraps each table kind in a message made of a 16-byte header, the table
 * data from byte 16, a checksum and 0xF7.
 */
#include "patch/Tx81zTablePacking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "patch/Tx81zTableMessages.h"

namespace tarn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a 55-byte effect block: seven delay and pan bytes, then four note bytes for each of 12
// keys from byte 7, so key k starts at 7 + 4k and key B at 51. The filler 49 is the highest note
// byte the decoder accepts; a note byte of 50 is refused below.
Bytes EffectFixture() {
  Bytes bytes(55, 49);
  // Delay time, shift, feedback, level, pan select, pan direction, pan range.
  const std::uint8_t head[7] = {127, 48, 7, 99, 3, 1, 99};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  bytes[7] = 0;  // key C: -24, 0, +24, none
  bytes[8] = 24;
  bytes[9] = 48;
  bytes[51] = 12;  // key B: -12, +12, none, none
  bytes[52] = 36;
  return bytes;
}

TEST(Tx81zTablePacking, EffectBlockSwapsPanSelectAndDirection) {
  const Bytes bytes = EffectFixture();
  EffectData effect;
  ASSERT_TRUE(DecodeEffectData(bytes.data(), bytes.size(), effect));
  EXPECT_EQ(effect.delayTime, 127);
  EXPECT_EQ(effect.delayPitchShift, 48);
  EXPECT_EQ(effect.delayFeedback, 7);
  EXPECT_EQ(effect.delayLevel, 99);
  EXPECT_EQ(effect.panSelect, 3);
  EXPECT_EQ(effect.panDirection, 1);
  EXPECT_EQ(effect.panRange, 99);
  // chordNotes[0] reads bytes 7 to 10 and chordNotes[11] reads bytes 51 to 54; notes that were
  // never set come back as the filler 49.
  EXPECT_EQ(effect.chordNotes[0], (std::array<std::uint8_t, 4>{0, 24, 48, 49}));
  EXPECT_EQ(effect.chordNotes[5], (std::array<std::uint8_t, 4>{49, 49, 49, 49}));
  EXPECT_EQ(effect.chordNotes[11], (std::array<std::uint8_t, 4>{12, 36, 49, 49}));
  // The array starts zeroed, so a match shows that the encoder rewrote all 55 bytes.
  std::array<std::uint8_t, 55> back{};
  EffectDataToSysEx(effect, back);
  EXPECT_EQ(Bytes(back.begin(), back.end()), bytes);
}

TEST(Tx81zTablePacking, EffectBlockOutOfRangeIsRefused) {
  struct Fault {
    std::size_t byte;
    std::uint8_t value;
  };
  // Byte 4 is the pan select (up to 3), byte 5 the direction (up to 1).
  const Fault faults[] = {{0, 128}, {1, 49}, {2, 8}, {3, 100}, {4, 4}, {5, 2}, {6, 100}, {7, 50}, {54, 50}};
  // A default-constructed block; each failed decode must leave out equal to it, so a refusal
  // writes nothing at all.
  const EffectData before;
  // Each fault is one step past what its byte accepts, for example a feedback of 8 where 7 is
  // allowed.
  for (const Fault& f : faults) {
    Bytes bytes = EffectFixture();
    bytes[f.byte] = f.value;
    EffectData out;
    EXPECT_FALSE(DecodeEffectData(bytes.data(), bytes.size(), out)) << "byte " << f.byte;
    EXPECT_EQ(out, before) << "byte " << f.byte;
  }
  Bytes bytes = EffectFixture();
  bytes[4] = 2;  // a select of 2 is fine where a direction of 2 is not
  EffectData out;
  EXPECT_TRUE(DecodeEffectData(bytes.data(), bytes.size(), out));
  EXPECT_EQ(out.panSelect, 2);
  // One byte short of 55 is refused even though every value is in range.
  EXPECT_FALSE(DecodeEffectData(bytes.data(), 54, out));
}

// Builds 128 two-byte entries, each a high byte followed by a 7-bit low byte, read as high × 128 +
// low: entry 1 becomes 1 × 128 + 55 = 183 and entry 127 becomes 128.
Bytes ProgramFixture() {
  Bytes bytes(256);
  for (int i = 0; i < 128; ++i) {
    bytes[2 * i] = 0;
    bytes[2 * i + 1] = static_cast<std::uint8_t>(i);
  }
  bytes[2] = 1;  // entry 1: {1, 55} = 183
  bytes[3] = 55;
  bytes[254] = 1;  // entry 127: {1, 0} = 128
  bytes[255] = 0;
  return bytes;
}

TEST(Tx81zTablePacking, ProgramTablePairs) {
  const Bytes bytes = ProgramFixture();
  ProgramChangeTable table;
  ASSERT_TRUE(DecodeProgramTable(table, bytes.data(), bytes.size()));
  EXPECT_EQ(table.values[0], 0);
  EXPECT_EQ(table.values[1], 183);
  EXPECT_EQ(table.values[64], 64);
  EXPECT_EQ(table.values[127], 128);
  // A successful decode marks every entry as set.
  for (bool set : table.set) EXPECT_TRUE(set);
  std::array<std::uint8_t, 256> back{};
  EncodeProgramTable(table.values, back);
  EXPECT_EQ(Bytes(back.begin(), back.end()), bytes);
}

TEST(Tx81zTablePacking, ProgramTableWithOnePairOutOfRangeIsRefusedWhole) {
  struct Fault {
    std::uint8_t high;
    std::uint8_t low;
  };
  // Entry 50, at bytes 100 and 101, gets 1 × 128 + 56 = 184, one above the accepted 183, then 256,
  // then a low byte with bit 7 set.
  const Fault faults[] = {{1, 56}, {2, 0}, {0, 128}};
  // Holds a prior value and set flag, so the test can show that a failed decode changes nothing,
  // not even partly.
  ProgramChangeTable before;
  before.values[3] = 9;
  before.set[3] = true;
  for (const Fault& f : faults) {
    Bytes bytes = ProgramFixture();
    bytes[100] = f.high;
    bytes[101] = f.low;
    ProgramChangeTable table = before;
    EXPECT_FALSE(DecodeProgramTable(table, bytes.data(), bytes.size())) << int(f.high) << "/" << int(f.low);
    EXPECT_EQ(table, before);
  }
  ProgramChangeTable table = before;
  // A 255-byte buffer is one short of the 256 that the table needs and is refused as well.
  EXPECT_FALSE(DecodeProgramTable(table, ProgramFixture().data(), 255));
  EXPECT_EQ(table, before);
}

// Builds 12 pairs read as note × 64 + fraction: 60 × 64 + 5 = 3845, key C 13 × 64 = 832 and key B
// 108 × 64 + 63 = 6975, the lowest and highest values the loader accepts.
Bytes OctaveFixture() {
  Bytes bytes;
  for (int key = 0; key < 12; ++key) {
    bytes.push_back(60);
    bytes.push_back(5);  // 3845
  }
  bytes[0] = 13;  // key C: 832, the lowest
  bytes[1] = 0;
  bytes[22] = 108;  // key B: 6975, the highest
  bytes[23] = 63;
  return bytes;
}

TEST(Tx81zTablePacking, OctaveMicroTuneLoadsAndEncodesBack) {
  const Bytes bytes = OctaveFixture();
  MicroTuneTables tables;
  ASSERT_TRUE(LoadOctaveMicroTune(tables, bytes.data(), bytes.size()));
  EXPECT_TRUE(tables.octaveValid);
  EXPECT_FALSE(tables.fullValid);
  EXPECT_EQ(tables.microTuneOctave[0], 832);
  EXPECT_EQ(tables.microTuneOctave[6], 3845);
  EXPECT_EQ(tables.microTuneOctave[11], 6975);
  // Prefilled with 0xEE, so any byte the encoder missed would show as a mismatch.
  Bytes back(24, 0xEE);
  ASSERT_TRUE(EncodeOctaveMicroTune(tables, back.data(), back.size()));
  EXPECT_EQ(back, bytes);
  // Encoding refuses a buffer under 24 bytes and also tables whose octave table was never loaded.
  EXPECT_FALSE(EncodeOctaveMicroTune(tables, back.data(), 23));
  EXPECT_FALSE(EncodeOctaveMicroTune(MicroTuneTables{}, back.data(), back.size()));
}

TEST(Tx81zTablePacking, FullMicroTuneDecodesLoadsAndEncodesBack) {
  Bytes bytes;
  for (int key = 0; key < 128; ++key) {
    bytes.push_back(64);
    bytes.push_back(0);  // 4096
  }
  // Key k sits at bytes 2k and 2k + 1, so key 60 is at bytes 120 and 121 and reads 60 × 64 + 10 =
  // 3850.
  bytes[120] = 60;  // key 60: 3850
  bytes[121] = 10;
  bytes[254] = 108;
  bytes[255] = 63;
  std::array<std::int16_t, 128> values{};
  ASSERT_TRUE(DecodeFullMicroTune(bytes.data(), bytes.size(), values));
  EXPECT_EQ(values[0], 4096);
  EXPECT_EQ(values[60], 3850);
  EXPECT_EQ(values[127], 6975);
  MicroTuneTables tables;
  // LoadFullMicroTune stores the same decoded values and sets fullValid.
  ASSERT_TRUE(LoadFullMicroTune(tables, bytes.data(), bytes.size()));
  EXPECT_TRUE(tables.fullValid);
  EXPECT_EQ(tables.microTuneFull, values);
  Bytes back(256, 0xEE);
  ASSERT_TRUE(EncodeFullMicroTune(values, back.data(), back.size()));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(EncodeFullMicroTune(values, back.data(), 24));
}

TEST(Tx81zTablePacking, MicroTunePairOutOfRangeChangesNothing) {
  struct Fault {
    std::size_t byte;
    std::uint8_t value;
  };
  // A note byte of 12 gives 768, which is under 832; 109 gives 6976, which is over 6975; a
  // fraction byte of 64 leaves the 0..63 range.
  const Fault faults[] = {{0, 12}, {0, 109}, {23, 64}};
  for (const Fault& f : faults) {
    Bytes octave = OctaveFixture();
    octave[f.byte] = f.value;
    MicroTuneTables tables;
    EXPECT_FALSE(LoadOctaveMicroTune(tables, octave.data(), octave.size())) << f.byte;
    EXPECT_EQ(tables, MicroTuneTables{});

    // A full table of {60, 60} pairs, 3900 each, gets the same fault at key 100: even fault
    // positions hit its note byte and odd ones its fraction byte.
    Bytes full(256, 60);
    full[2 * 100 + (f.byte % 2)] = f.value;
    std::array<std::int16_t, 128> values{};
    EXPECT_FALSE(DecodeFullMicroTune(full.data(), full.size(), values)) << f.byte;
    // A refused full decode leaves the output all zero, so none of the keys before the faulty one
    // are written.
    EXPECT_EQ(values, (std::array<std::int16_t, 128>{}));
    EXPECT_FALSE(LoadFullMicroTune(tables, full.data(), full.size()));
    EXPECT_EQ(tables, MicroTuneTables{});
  }
  MicroTuneTables tables;
  const Bytes octave = OctaveFixture();
  EXPECT_FALSE(LoadOctaveMicroTune(tables, octave.data(), 23));
  EXPECT_EQ(tables, MicroTuneTables{});
}

TEST(Tx81zTableMessages, BuildsTheBulkForEachTableKind) {
  Performance performance;
  // With no performance there is nothing to encode, so the message is empty.
  EXPECT_TRUE(BuildTableSysEx("chord", 0, nullptr).empty());

  // Default effect block: 0, 24, 0, 99, 0, 0, 0 and 48 x 49 sum to 2475;
  // with the header's 572 that is 3047 = 103 mod 128, so the checksum is 25.
  const Bytes chord = BuildTableSysEx("chord", 2, &performance);
  // 73 bytes: the header, the 55 effect bytes from byte 16, the checksum at 71 and 0xF7 at 72;
  // byte 17 is the default pitch shift 24 and byte 70 is the last chord note.
  ASSERT_EQ(chord.size(), 73u);
  EXPECT_EQ(Bytes(chord.begin(), chord.begin() + 6), (Bytes{0xF0, 0x43, 0x02, 0x7E, 0x00, 0x41}));
  EXPECT_EQ(chord[14], 'S');
  EXPECT_EQ(chord[15], '2');
  EXPECT_EQ(chord[17], 24);
  EXPECT_EQ(chord[19], 99);
  EXPECT_EQ(chord[70], 49);
  EXPECT_EQ(chord[71], 0x19);
  EXPECT_EQ(chord[72], 0xF7);

  performance.effectData.panSelect = 2;
  performance.effectData.panDirection = 1;
  const Bytes swapped = BuildTableSysEx("chord", 2, &performance);
  // Inside the message, byte 4 of the block holds panSelect and byte 5 holds panDirection.
  EXPECT_EQ(swapped[16 + 4], 2);
  EXPECT_EQ(swapped[16 + 5], 1);

  // Until ResetMicroTuneTable is called, these kinds build nothing.
  EXPECT_TRUE(BuildTableSysEx("full", 0, &performance).empty());
  EXPECT_TRUE(BuildTableSysEx("octave", 0, &performance).empty());
  EXPECT_TRUE(BuildTableSysEx("tuning", 0, &performance).empty());

  ResetMicroTuneTable(performance.tuning, 0);
  const Bytes octave = BuildTableSysEx("octave", 0, &performance);
  // 42 bytes: the header, 12 two-byte pairs from byte 16, the checksum and the end byte.
  ASSERT_EQ(octave.size(), 42u);
  EXPECT_EQ(octave[15], '0');
  EXPECT_EQ(octave[16], 60);  // C: (60 + 0) x 64
  EXPECT_EQ(octave[17], 0);
  EXPECT_EQ(octave[38], 71);  // B: (60 + 11) x 64
  EXPECT_EQ(octave[39], 0);

  ResetMicroTuneTable(performance.tuning, 1);
  const Bytes full = BuildTableSysEx("full", 0, &performance);
  ASSERT_EQ(full.size(), 274u);
  EXPECT_EQ(full[4], 0x02);
  // Bytes 4 and 5 read 2 × 128 + 10 = 266, which is the 274-byte message less its first six bytes
  // and its last two.
  EXPECT_EQ(full[5], 0x0A);
  // Byte 15 is '1' here even though the index argument is 0.
  EXPECT_EQ(full[15], '1');
  EXPECT_EQ(full[16], 13);  // key 0 reads as note 13
  EXPECT_EQ(full[16 + 2 * 60], 60);

  performance.programTable[100] = 170;
  const Bytes program = BuildTableSysEx("program", 1, &performance);
  ASSERT_EQ(program.size(), 274u);
  EXPECT_EQ(program[2], 0x01);
  EXPECT_EQ(program[15], '1');
  // Entry 100, at data bytes 200 and 201, splits 170 into 1 × 128 + 42; entry 5 was never changed
  // and keeps a low byte of 5.
  EXPECT_EQ(program[16 + 200], 1);
  EXPECT_EQ(program[16 + 201], 42);
  EXPECT_EQ(program[16 + 2 * 5 + 1], 5);
}

}  // namespace
}  // namespace tarn
