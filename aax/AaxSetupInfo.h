#pragma once
// The record from which one I/O configuration of the AAX plug-in is
// described to the host, with the defaults the framework gives it, and
// what this instrument sets in it.

#include <array>
#include <cstdint>
#include <string>

#include "aax/sdk/AAX.h"
#include "framework/PluginConfig.h"

namespace tarn::aax {

inline constexpr int kMaxAdditionalInputMidiNodes = 15;
inline constexpr int kMaxAuxOutputStems = 32;

struct AaxSetupInfo {
  bool mNeedsGlobalMIDI = false;
  std::string mGlobalMIDINodeName = "GlobalMIDI";
  uint32_t mGlobalMIDIEventMask = 0xFFFF;
  bool mNeedsInputMIDI = false;
  std::string mInputMIDINodeName = "InputMIDI";
  uint32_t mInputMIDIChannelMask = 0xFFFF;
  int32_t mNumAdditionalInputMIDINodes = 0;  // at most kMaxAdditionalInputMidiNodes
  bool mNeedsOutputMIDI = false;
  std::string mOutputMIDINodeName = "OutputMIDI";
  uint32_t mOutputMIDIChannelMask = 0xFFFF;
  bool mNeedsTransport = false;  // a transport node and the transport property
  std::string mTransportMIDINodeName = "Transport";
  int32_t mNumMeters = 0;
  const AAX_CTypeID* mMeterIDs = nullptr;
  int32_t mNumAuxOutputStems = 0;  // at most kMaxAuxOutputStems
  std::array<std::string, kMaxAuxOutputStems> mAuxOutputStemNames{};
  std::array<AAX_EStemFormat, kMaxAuxOutputStems> mAuxOutputStemFormats = [] {
    std::array<AAX_EStemFormat, kMaxAuxOutputStems> formats{};
    formats.fill(AAX_eStemFormat_Mono);
    return formats;
  }();
  // Both none or both set.
  AAX_EStemFormat mHybridInputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat mHybridOutputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat mInputStemFormat = AAX_eStemFormat_Mono;
  AAX_EStemFormat mOutputStemFormat = AAX_eStemFormat_Mono;
  bool mUseHostGeneratedGUI = false;
  bool mCanBypass = true;
  bool mWantsSideChain = false;
  AAX_CTypeID mManufacturerID = AAX_FourCharCode("none");
  AAX_CTypeID mProductID = AAX_FourCharCode("none");
  AAX_CTypeID mPluginID = AAX_FourCharCode("none");
  AAX_CTypeID mAudiosuiteID = AAX_FourCharCode("none");
  bool mMultiMonoSupport = true;
  int32_t mLatency = 0;
};

// One parsed I/O configuration: its buses' channel counts (here one input
// and one output bus at most, from a text such as "0-2").
struct AaxIoConfig {
  int inputChannels = 0;   // 0: no input bus
  int outputChannels = 0;  // 0: no output bus
  int outputBuses = 1;
};

// The stem format of a bus of n channels: mono, stereo, else none.
AAX_EStemFormat StemFormatForChannels(int channels);

// Fills info for configuration number index with its type code: stems from
// its buses, the maker's and product's codes, MIDI in and out on channel 1
// under the name "<plug-in name> Midi", the transport, bypass and latency 0.
void FillAaxSetupInfo(int index, const AaxIoConfig& config, AAX_CTypeID typeCode, const PluginConfig& plugin,
                      AaxSetupInfo& info);

}  // namespace tarn::aax
