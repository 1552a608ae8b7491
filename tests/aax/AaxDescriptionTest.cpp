// The effect that the AAX plug-in describes to a host, as the stand-in
// host records it: identity, names, stems, MIDI nodes and procedures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "aax/AaxComponent.h"
#include "aax/AaxEffectDescription.h"
#include "aax/AaxSetupInfo.h"
#include "tests/aax/AaxRecordingHost.h"

namespace tarn::test {
namespace {

using tarn::aax::AaxSetupInfo;

TEST(AaxDescription, RecordsTheEffectOfTheInstrument) {
  RecordingHostServices services;
  RecordingCollection collection;
  ASSERT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);

  ASSERT_EQ(collection.descriptors.size(), 1u);
  // The single descriptor is the effect; the check on the registered effect below compares it by
  // address, so it must be this same object.
  RecordingEffect& effect = *collection.descriptors[0];
  EXPECT_EQ(effect.names, (std::vector<std::string>{"Tarnwick", "TARN"}));
  EXPECT_EQ(collection.packageNames, (std::vector<std::string>{"Tarnwick", "TARN"}));
  EXPECT_EQ(effect.categories, (std::vector<uint32_t>{0x800}));
  ASSERT_EQ(collection.effects.size(), 1u);
  EXPECT_EQ(collection.effects[0].first, "com.quorvel.aax.Tarnwick");
  EXPECT_EQ(collection.effects[0].second, &effect);
  EXPECT_EQ(collection.manufacturer, "Qvel");
  EXPECT_EQ(collection.packageVersion, 0x00010000u);
  // The services object lives through the whole description, and its assertions list must stay
  // empty for a description that succeeds.
  EXPECT_TRUE(services.assertions.empty());

  // The two create procedures.
  ASSERT_EQ(effect.procs.size(), 2u);
  // Only that both procedures are set is checked, not which functions they are.
  EXPECT_NE(effect.procs.at(0), nullptr);
  EXPECT_NE(effect.procs.at(1), nullptr);

  // One component: its properties, MIDI nodes and render procedure.
  ASSERT_EQ(effect.added.size(), 1u);
  const RecordingComponent& component = *effect.added[0];
  EXPECT_NE(component.render, nullptr);
  ASSERT_NE(component.processProperties, nullptr);
  const std::map<AAX_CTypeID, AAX_CPropertyValue> expected = {
      {11, 0x5176656C},  // manufacturer 'Qvel'
      {12, 0x5441524E},  // product 'TARN'
      {13, 0x54524E49},  // native plug-in 'TRNI'
      {51, 0x00010002},  // input stem: stereo (the output's, as there is no input)
      {52, 0x00010002},  // output stem: stereo
      {56, 0},           // latency
      {60, 1},           // can bypass
      {306, 1},          // transport
  };
  // The maps are compared whole, so an extra or a missing property fails just as a wrong value
  // does.
  EXPECT_EQ(component.processProperties->properties, expected);

  // The nodes are compared index by index, so their order counts: local input, local output, then
  // transport. SCOPED_TRACE names the index that fails.
  struct Node {
    AAX_EMIDINodeType type;
    const char* name;
    uint32_t mask;
  };
  const std::vector<Node> nodes = {{AAX_eMIDINodeType_LocalInput, "Tarnwick Midi", 1},
                                   {AAX_eMIDINodeType_LocalOutput, "Tarnwick Midi", 1},
                                   {AAX_eMIDINodeType_Transport, "Transport", 0xFFFF}};
  ASSERT_EQ(component.midiNodes.size(), nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(component.midiNodes[i].type, nodes[i].type);
    EXPECT_EQ(component.midiNodes[i].name, nodes[i].name);
    EXPECT_EQ(component.midiNodes[i].mask, nodes[i].mask);
  }
  std::vector<std::string> kinds;
  for (const auto& field : component.fields) kinds.push_back(field.first);
  // The fields are compared by name and in the order they were added; their sizes are not checked.
  EXPECT_EQ(kinds, (std::vector<std::string>{"audioIn", "audioOut", "bufferLength", "privateData"}));
}

// Without a descriptor the call returns -20004 and records nothing: no effect, no package names
// and no maker.
TEST(AaxDescription, NoEffectDescriptorDescribesNothing) {
  RecordingCollection collection;
  collection.giveNoDescriptor = true;
  EXPECT_EQ(GetEffectDescriptions(&collection), -20004);
  EXPECT_TRUE(collection.effects.empty());
  EXPECT_TRUE(collection.packageNames.empty());
  EXPECT_EQ(collection.manufacturer, "");
}

// A failure while describing is reported, keeps the effect out of the
// collection, and still sets the maker and the version.
TEST(AaxDescription, FailuresAreReportedAndTheMakerStillSet) {
  struct Case {
    const char* name;
    bool failNames;
    AAX_Result addEffect;
    AAX_Result result;
    std::size_t effects;
  };
  // A failing name gives AAX_ERROR_NULL_OBJECT and no registered effect. A failing AddEffect
  // passes its own error through, with one entry still in collection.effects.
  for (const Case& c : {Case{"a name fails", true, AAX_SUCCESS, AAX_ERROR_NULL_OBJECT, 0},
                        Case{"adding the effect fails", false, AAX_ERROR_UNIMPLEMENTED, AAX_ERROR_UNIMPLEMENTED, 1}}) {
    SCOPED_TRACE(c.name);
    RecordingHostServices services;
    RecordingCollection collection;
    collection.addEffectResult = c.addEffect;
    collection.failNames = c.failNames;
    EXPECT_EQ(GetEffectDescriptions(&collection), c.result);
    EXPECT_EQ(collection.effects.size(), c.effects);
    ASSERT_FALSE(services.assertions.empty());
    // In both cases the last assertion recorded by the services is the text "err == AAX_SUCCESS".
    EXPECT_EQ(services.assertions.back(), "err == AAX_SUCCESS");
    EXPECT_EQ(collection.manufacturer, "Qvel");
    EXPECT_EQ(collection.packageVersion, 0x00010000u);
  }
}

// The record's defaults, as the framework's constructor gives them.
TEST(AaxSetupInfo, Defaults) {
  const AaxSetupInfo info;
  EXPECT_FALSE(info.mNeedsGlobalMIDI);
  EXPECT_EQ(info.mGlobalMIDINodeName, "GlobalMIDI");
  EXPECT_EQ(info.mGlobalMIDIEventMask, 0xFFFFu);
  EXPECT_FALSE(info.mNeedsInputMIDI);
  EXPECT_EQ(info.mInputMIDINodeName, "InputMIDI");
  EXPECT_EQ(info.mInputMIDIChannelMask, 0xFFFFu);
  EXPECT_EQ(info.mNumAdditionalInputMIDINodes, 0);
  EXPECT_FALSE(info.mNeedsOutputMIDI);
  EXPECT_EQ(info.mOutputMIDINodeName, "OutputMIDI");
  EXPECT_EQ(info.mOutputMIDIChannelMask, 0xFFFFu);
  EXPECT_FALSE(info.mNeedsTransport);
  EXPECT_EQ(info.mTransportMIDINodeName, "Transport");
  EXPECT_EQ(info.mNumMeters, 0);
  EXPECT_EQ(info.mMeterIDs, nullptr);
  EXPECT_EQ(info.mNumAuxOutputStems, 0);
  // Of the aux stem formats only the last, index 31, is checked.
  EXPECT_EQ(info.mAuxOutputStemFormats[31], 0x00000001u);
  EXPECT_EQ(info.mHybridInputStemFormat, 0xFF9C0000u);
  EXPECT_EQ(info.mHybridOutputStemFormat, 0xFF9C0000u);
  EXPECT_EQ(info.mInputStemFormat, 0x00000001u);
  EXPECT_EQ(info.mOutputStemFormat, 0x00000001u);
  EXPECT_FALSE(info.mUseHostGeneratedGUI);
  EXPECT_TRUE(info.mCanBypass);
  EXPECT_FALSE(info.mWantsSideChain);
  EXPECT_EQ(info.mManufacturerID, 0x6E6F6E65u);  // 'none'
  EXPECT_EQ(info.mProductID, 0x6E6F6E65u);
  EXPECT_EQ(info.mPluginID, 0x6E6F6E65u);
  EXPECT_EQ(info.mAudiosuiteID, 0x6E6F6E65u);
  EXPECT_TRUE(info.mMultiMonoSupport);
  EXPECT_EQ(info.mLatency, 0);
}

// Further output buses become aux stems "Output 2", "Output 3", ...
TEST(AaxSetupInfo, FillsStemsFromTheBuses) {
  struct Case {
    aax::AaxIoConfig io;
    uint32_t input;
    uint32_t output;
    int auxStems;
  };
  // The cases vary only the io triple. When its first member is 0, the input stem takes the
  // output's format; with 1 it keeps the default 0x00000001. A third member of 3 yields two aux
  // stems.
  for (const Case& c : {Case{{0, 2, 1}, 0x00010002, 0x00010002, 0}, Case{{1, 2, 1}, 0x00000001, 0x00010002, 0},
                        Case{{0, 2, 3}, 0x00010002, 0x00010002, 2}}) {
    AaxSetupInfo info;
    aax::FillAaxSetupInfo(0, c.io, 0x54524E49, PluginConfig{}, info);
    EXPECT_EQ(info.mInputStemFormat, c.input);
    EXPECT_EQ(info.mOutputStemFormat, c.output);
    ASSERT_EQ(info.mNumAuxOutputStems, c.auxStems);
    for (int s = 0; s < c.auxStems; ++s) {
      // The aux stem names start at "Output 2": aux stem s is named after output s + 2.
      EXPECT_EQ(info.mAuxOutputStemNames[static_cast<std::size_t>(s)], "Output " + std::to_string(s + 2));
    }
  }
}

}  // namespace
}  // namespace tarn::test
