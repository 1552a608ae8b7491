// The AAX plug-in's effect-parameters object against the real plug-in
// object: parameters, the state chunk, rendering, and the changes it tells
// the host of.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/plugin/HeadlessHost.h"
#include "tests/aax/AaxTestSupport.h"
#include "tests/patch/BulkMessages.h"

namespace tarn::test {
namespace {

using aax::AaxPlugin;
using aax::AaxRenderContext;

constexpr AAX_CTypeID kTarn = 0x5441524E;

// A chunk in a block of the size the host allocates for it.
class ChunkBlock {
 public:
  // Allocates AAX_ChunkBlockSize(size) bytes, the header plus room for the data as a host would,
  // constructs the header in place and records the data size in fSize.
  explicit ChunkBlock(std::size_t size) : mBytes(AAX_ChunkBlockSize(size)) {
    new (mBytes.data()) AAX_SPlugInChunk();
    Chunk()->fSize = static_cast<int32_t>(size);
  }
  // The empty check keeps memcpy from being handed the pointer of an empty vector, which may be
  // null.
  explicit ChunkBlock(const std::vector<uint8_t>& data) : ChunkBlock(data.size()) {
    if (!data.empty()) std::memcpy(Chunk()->fData, data.data(), data.size());
  }
  // Reads the start of the buffer as the header the constructor placed there.
  AAX_SPlugInChunk* Chunk() { return reinterpret_cast<AAX_SPlugInChunk*>(mBytes.data()); }
  // Copies as many bytes as fSize holds at the time of the call, so after GetChunk it reflects
  // what the header says then.
  std::vector<uint8_t> Data() {
    const auto* data = reinterpret_cast<const uint8_t*>(Chunk()->fData);
    return std::vector<uint8_t>(data, data + Chunk()->fSize);
  }

 private:
  std::vector<unsigned char> mBytes;  // new[] memory suits the header's alignment
};

// Follows a host's order: size first, then a block of that size for GetChunk. EXPECT is used
// rather than ASSERT because gtest's ASSERT needs a void function.
std::vector<uint8_t> SaveChunk(AAX_IEffectParameters& parameters) {
  uint32_t size = 0;
  EXPECT_EQ(parameters.GetChunkSize(kTarn, &size), AAX_SUCCESS);
  ChunkBlock block(size);
  EXPECT_EQ(parameters.GetChunk(kTarn, block.Chunk()), AAX_SUCCESS);
  return block.Data();
}

// The table has 321 rows: row 0 is the bypass, row n carries identifier "n" for n from 1 to 320.
// The CC map rows run from -1 to 127, start at -1 and are not automatable.
TEST(AaxPlugin, ParametersAsTheHostSeesThem) {
  AaxInstance instance;
  int32_t count = 0;
  ASSERT_EQ(instance.parameters->GetNumberOfParameters(&count), AAX_SUCCESS);
  EXPECT_EQ(count, 321);
  const std::vector<aax::AaxParameter>& table = instance.plugin->Parameters();
  struct Row {
    std::size_t at;
    const char* id;
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
    bool automatable;
  };
  for (const Row& row : {Row{0, "MasterBypassID", "Master Bypass", 0, 1, 0, true},
                         Row{1, "1", "OP1 On/Off", 0, 1, 1, true}, Row{105, "105", "Master Volume", -30, 12, 0, true},
                         Row{108, "108", "FX 1 Type", 0, 15, 0, true}, Row{160, "160", "Polyphony", 0, 3, 1, true},
                         Row{161, "161", "CC Map: OP1 On/Off", -1, 127, -1, false},
                         Row{320, "320", "CC Map: Polyphony", -1, 127, -1, false}}) {
    SCOPED_TRACE(row.id);
    const aax::AaxParameter& p = table.at(row.at);
    EXPECT_EQ(p.id, row.id);
    EXPECT_EQ(p.name, row.name);
    EXPECT_EQ(p.minimum, row.minimum);
    EXPECT_EQ(p.maximum, row.maximum);
    EXPECT_EQ(p.defaultValue, row.defaultValue);
    EXPECT_EQ(p.automatable, row.automatable);
  }
  EXPECT_TRUE(table[0].isBoolean);
  EXPECT_EQ(table[0].steps, 2);
  EXPECT_STREQ(aax::MasterBypassText(false), "bypass");
  EXPECT_STREQ(aax::MasterBypassText(true), "on");

  // Values through the identifiers; "0", "321" and "01" name nothing.
  EXPECT_EQ(instance.parameters->SetParameterNormalizedValue("106", 1.0), AAX_SUCCESS);
  // Identifier "106" is table row 106 but plug-in parameter 105: host identifier n names plug-in
  // index n - 1. The full normalized 1.0 lands on the raw value 63.
  EXPECT_EQ(instance.plugin->Plug().Params().At(105).Value(), 63.0);
  double value = -1.0;
  EXPECT_EQ(instance.parameters->GetParameterNormalizedValue("106", &value), AAX_SUCCESS);
  EXPECT_EQ(value, 1.0);
  // Only exact decimal identifiers from "1" to "320" and "MasterBypassID" are accepted. "0" is not
  // the bypass, "321" is one past the last row and "01" fails despite its numeric value.
  for (const char* id : {"0", "321", "01", "x", ""}) {
    EXPECT_EQ(instance.parameters->SetParameterNormalizedValue(id, 0.5), AAX_ERROR_INVALID_PARAMETER_ID) << id;
  }
  // The bypass goes through the same call as the other parameters, keyed by its own identifier.
  EXPECT_EQ(instance.parameters->SetParameterNormalizedValue("MasterBypassID", 1.0), AAX_SUCCESS);
  EXPECT_TRUE(instance.plugin->Bypassed());
}

// Only index 0 has a chunk. A miss on the index and an unknown chunk identifier return different
// errors.
TEST(AaxPlugin, ChunkIdentifiers) {
  AaxInstance instance;
  // Preset to a non-zero value so the test can see that a refused index clears it to 0.
  AAX_CTypeID id = 1;
  EXPECT_EQ(instance.parameters->GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
  EXPECT_EQ(id, kTarn);
  EXPECT_EQ(instance.parameters->GetChunkIDFromIndex(1, &id), -20006);
  EXPECT_EQ(id, 0u);
  // Preset likewise, so the refused identifier is seen to zero the size.
  uint32_t size = 99;
  EXPECT_EQ(instance.parameters->GetChunkSize(0x41424344, &size), -20007);
  EXPECT_EQ(size, 0u);
  ChunkBlock block(16);
  EXPECT_EQ(instance.parameters->GetChunk(0x41424344, block.Chunk()), -20007);
  EXPECT_EQ(instance.parameters->SetChunk(0x41424344, block.Chunk()), -20007);
}

TEST(AaxPlugin, ChunkRoundTripsByteForByte) {
  AaxInstance source;
  // Each normalized value is a whole step over its range's width, here 50 of 99. This lets the
  // read-back at the end compare equal.
  source.parameters->SetParameterNormalizedValue("8", 50.0 / 99.0);  // OP1 output level
  source.parameters->SetParameterNormalizedValue("77", 3.0 / 7.0);   // algorithm
  source.parameters->SetParameterNormalizedValue("108", 4.0 / 15.0);  // slot 1: delay
  source.plugin->Plug().SetBankState("{\"bank\":\"saved\"}");
  const std::vector<uint8_t> saved = SaveChunk(*source.parameters);
  // The parameter values take the first 316 eight-byte slots. The refused-chunk test cuts at that
  // boundary. The bank state follows, so a saved chunk is longer.
  ASSERT_GT(saved.size(), 316u * 8u);

  AaxInstance target;
  // The target must start different, so the equality after SetChunk proves the load took effect.
  ASSERT_NE(SaveChunk(*target.parameters), saved);
  int32_t changes = -1;
  target.parameters->GetNumberOfChanges(&changes);
  EXPECT_EQ(changes, 0);
  ChunkBlock block(saved);
  ASSERT_EQ(target.parameters->SetChunk(kTarn, block.Chunk()), AAX_SUCCESS);
  EXPECT_EQ(SaveChunk(*target.parameters), saved);
  target.parameters->GetNumberOfChanges(&changes);
  // One load is reported as one change, however many parameters it moved.
  EXPECT_EQ(changes, 1);
  double value = 0.0;
  target.parameters->GetParameterNormalizedValue("77", &value);
  EXPECT_DOUBLE_EQ(value, 3.0 / 7.0);
}

// Chunks the instrument refuses (cut inside the parameter values; one byte
// short of the last value): an error, and neither the parameters, the state
// nor the change count move.
TEST(AaxPlugin, RefusedChunkChangesNothing) {
  AaxInstance source;
  source.parameters->SetParameterNormalizedValue("77", 3.0 / 7.0);
  const std::vector<uint8_t> saved = SaveChunk(*source.parameters);
  // Stops 3 bytes into the eight-byte value at index 100.
  std::vector<uint8_t> cut(saved.begin(), saved.begin() + 100 * 8 + 3);
  // Ends one byte before the 316 eight-byte values are complete.
  std::vector<uint8_t> oneByteShort(saved.begin(), saved.begin() + 316 * 8 - 1);

  AaxInstance target;
  target.parameters->SetParameterNormalizedValue("8", 20.0 / 99.0);
  // The baseline is taken again on each pass, so each refusal is checked on its own.
  for (const auto& refused : {cut, oneByteShort}) {
    const std::vector<uint8_t> before = SaveChunk(*target.parameters);
    double algorithm = -1.0;
    target.parameters->GetParameterNormalizedValue("77", &algorithm);
    ChunkBlock block(refused);
    EXPECT_NE(target.parameters->SetChunk(kTarn, block.Chunk()), AAX_SUCCESS);
    EXPECT_EQ(SaveChunk(*target.parameters), before);
    double value = -1.0;
    target.parameters->GetParameterNormalizedValue("77", &value);
    EXPECT_EQ(value, algorithm);
    target.parameters->GetParameterNormalizedValue("8", &value);
    EXPECT_DOUBLE_EQ(value, 20.0 / 99.0);
    int32_t changes = -1;
    target.parameters->GetNumberOfChanges(&changes);
    EXPECT_EQ(changes, 0);
  }
}

// The host allocates what GetChunkSize told it: a state that grew in
// between is never written past that block.
TEST(AaxPlugin, ChunkThatGrewSinceItsSizeWasAskedStaysInsideTheHostsBlock) {
  AaxInstance instance;
  uint32_t size = 0;
  ASSERT_EQ(instance.parameters->GetChunkSize(kTarn, &size), AAX_SUCCESS);
  const std::vector<uint8_t> before = SaveChunk(*instance.parameters);
  // Asked again just before the state grows. The bytes GetChunk hands over must be those of this
  // moment.
  ASSERT_EQ(instance.parameters->GetChunkSize(kTarn, &size), AAX_SUCCESS);
  // Grows the state by 5000 bytes between the size query and GetChunk.
  instance.plugin->Plug().SetBankState(std::string(5000, 'x'));
  ChunkBlock block(size);
  ASSERT_EQ(instance.parameters->GetChunk(kTarn, block.Chunk()), AAX_SUCCESS);
  // The block holds the state as it was when the size was asked, not a cut-off copy of the grown
  // state.
  EXPECT_EQ(block.Data(), before);
  // Asked again, it carries the new state.
  EXPECT_GT(SaveChunk(*instance.parameters).size(), before.size());
}

// Notes as MIDI packets render what the plug-in object renders in the
// headless host; the packets pass on to the MIDI output node.
TEST(AaxPlugin, RendersMidiPacketsAsTheHeadlessHostDoes) {
  constexpr int kBlock = 512;
  constexpr int kBlocks = 24;
  AaxInstance instance;
  HeadlessHost reference;
  // Same rate as TestController's default and the plug-in's largest block, so both render
  // identically.
  reference.Reset(48000.0, aax::AaxPlugin::kMaxBlock);

  TestMidiNode input;
  TestMidiNode output;
  AaxPlugin* plugin = instance.plugin;
  int32_t length = kBlock;
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  AaxRenderContext context;
  context.audioOut = outs;
  context.bufferLength = &length;
  context.inputMidi = &input;
  context.outputMidi = &output;
  // The render context holds a pointer to the plug-in pointer, not the plug-in itself.
  context.instance = &plugin;
  // AaxRender takes a range of contexts; one context spans [contexts, contexts + 1).
  void* contexts[1] = {&context};

  std::vector<double> refLeft(kBlock), refRight(kBlock);
  double peak = 0.0;
  for (int b = 0; b < kBlocks; ++b) {
    input.packets.clear();
    if (b == 1) {
      // The packet timestamp is an offset inside the block. The headless host takes absolute
      // samples: block 1, offset 100 is sample 1 * 512 + 100 = 612.
      input.packets.push_back({100, 3, {0x90, 69, 100, 0}, 0});
      // Status 0x91 is matched in the reference by a note-on with channel argument 1.
      input.packets.push_back({300, 3, {0x91, 64, 90, 0}, 0});
      reference.AddNoteOn(b * kBlock + 100, 69, 100);
      reference.AddNoteOn(b * kBlock + 300, 64, 90, 1);
    }
    if (b == 12) {
      // Block 12, offset 5 is sample 12 * 512 + 5 = 6149 in the reference.
      input.packets.push_back({5, 3, {0x80, 69, 0, 0}, 0});
      reference.AddNoteOff(b * kBlock + 5, 69);
    }
    aax::AaxRender(contexts, contexts + 1);
    reference.ProcessBlock(kBlock, refLeft.data(), refRight.data());
    for (int i = 0; i < kBlock; ++i) {
      // The outputs must match exactly once the reference's doubles are cast to float.
      ASSERT_EQ(left[static_cast<std::size_t>(i)], static_cast<float>(refLeft[static_cast<std::size_t>(i)])) << b << ":" << i;
      ASSERT_EQ(right[static_cast<std::size_t>(i)], static_cast<float>(refRight[static_cast<std::size_t>(i)])) << b << ":" << i;
      peak = std::max(peak, std::fabs(refLeft[static_cast<std::size_t>(i)]));
    }
  }
  // Keeps the comparison from passing on two silent outputs.
  EXPECT_GT(peak, 0.05);
  // All three input packets are forwarded with their in-block timestamps unchanged.
  ASSERT_EQ(output.posted.size(), 3u);
  EXPECT_EQ(output.posted[0].mTimestamp, 100u);
  EXPECT_EQ(output.posted[0].mData[0], 0x90);
  EXPECT_EQ(output.posted[1].mData[0], 0x91);
  EXPECT_EQ(output.posted[2].mTimestamp, 5u);

  // Bypassed, nothing is heard while the notes go on.
  instance.parameters->SetParameterNormalizedValue("MasterBypassID", 1.0);
  // With no packets queued, only the bypass decides the output, and the left channel must be all
  // zeros.
  input.packets.clear();
  aax::AaxRender(contexts, contexts + 1);
  for (float s : left) ASSERT_EQ(s, 0.0f);
}

// System Exclusive in packets of four bytes is joined and reaches the TX81Z
// receiver at the host's next timer call.
TEST(AaxPlugin, SystemExclusiveInPacketsIsJoined) {
  AaxInstance instance;
  Bytes vced(93, 0);
  // Byte 52 of the voice data becomes plug-in parameter 76, identifier "77".
  vced[52] = 7;
  const Bytes message = FixedHeadBulk(0x00, 0x03, 0x00, 0x5D, vced);
  TestMidiNode input;
  // Splits the message into four-byte packets, with the last packet taking what is left, all at
  // timestamp 10.
  for (std::size_t at = 0; at < message.size(); at += 4) {
    AAX_CMidiPacket packet;
    packet.mTimestamp = 10;
    packet.mLength = static_cast<uint32_t>(std::min<std::size_t>(4, message.size() - at));
    std::memcpy(packet.mData, message.data() + at, packet.mLength);
    input.packets.push_back(packet);
  }
  AaxPlugin* plugin = instance.plugin;
  int32_t length = 256;
  std::vector<float> left(256), right(256);
  float* outs[2] = {left.data(), right.data()};
  AaxRenderContext context;
  context.audioOut = outs;
  context.bufferLength = &length;
  context.inputMidi = &input;
  context.instance = &plugin;
  void* contexts[1] = {&context};
  aax::AaxRender(contexts, contexts + 1);
  // Rendering only gathers the message; the value has not moved yet.
  EXPECT_EQ(instance.plugin->Plug().Params().At(76).Value(), 0.0);
  instance.parameters->TimerWakeup();
  // Applied on the timer call, not on the audio thread's render.
  EXPECT_EQ(instance.plugin->Plug().Params().At(76).Value(), 7.0);
  // The change is offered to the host's automation as a whole edit.
  const auto& calls = instance.controller.automation.calls;
  bool posted = false;
  // Searches for touch, set and release in consecutive calls on "77". Raw 7 of the 0 to 7 range
  // posts as normalized 1.0, matching the 3/7 step used earlier.
  for (std::size_t i = 0; i + 2 < calls.size(); ++i) {
    posted = posted || (calls[i].kind == "touch" && calls[i].id == "77" && calls[i + 1].kind == "set" &&
                        calls[i + 1].value == 1.0 && calls[i + 2].kind == "release");
  }
  EXPECT_TRUE(posted);
}

// What the instrument sends towards the unit while no hardware port is open
// leaves through the MIDI output node, in packets of four bytes.
TEST(AaxPlugin, SystemExclusiveOutLeavesInPackets) {
  AaxInstance instance;
  const Bytes message = {0xF0, 0x43, 0x10, 0x12, 0x34, 0x05, 0xF7};
  // SysExOut succeeds here because no hardware port is open, so the bytes wait for the next
  // render.
  ASSERT_TRUE(instance.plugin->Plug().SysExOut(message));
  TestMidiNode output;
  AaxPlugin* plugin = instance.plugin;
  int32_t length = 64;
  std::vector<float> left(64), right(64);
  float* outs[2] = {left.data(), right.data()};
  AaxRenderContext context;
  context.audioOut = outs;
  context.bufferLength = &length;
  context.outputMidi = &output;
  context.instance = &plugin;
  void* contexts[1] = {&context};
  aax::AaxRender(contexts, contexts + 1);
  Bytes joined;
  for (const AAX_CMidiPacket& packet : output.posted) joined.insert(joined.end(), packet.mData, packet.mData + packet.mLength);
  EXPECT_EQ(joined, message);
  // Seven bytes leave as one packet of four and one of three.
  EXPECT_EQ(output.posted.size(), 2u);
}

}  // namespace
}  // namespace tarn::test
