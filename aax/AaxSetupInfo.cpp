/*
 * Fills the record that describes one I/O configuration to the host. Stem formats come from the
 * configuration's channel counts, with an auxiliary stem for every output bus past the first. The
 * maker, product and type codes are copied in, and the MIDI, transport, bypass and latency
 * settings are fixed.
 */
#include "aax/AaxSetupInfo.h"

#include <algorithm>

namespace tarn::aax {

AAX_EStemFormat StemFormatForChannels(int channels) {
  if (channels == 1) return AAX_eStemFormat_Mono;
  if (channels == 2) return AAX_eStemFormat_Stereo;
  // Any other count, zero included, maps to none.
  return AAX_eStemFormat_None;
}

void FillAaxSetupInfo(int /*index*/, const AaxIoConfig& config, AAX_CTypeID typeCode, const PluginConfig& plugin,
                      AaxSetupInfo& info) {
  // An instrument without audio input describes its input stem as its output's.
  info.mInputStemFormat = StemFormatForChannels(config.inputChannels > 0 ? config.inputChannels : config.outputChannels);
  info.mOutputStemFormat = StemFormatForChannels(config.outputChannels);
  // One bus gives no aux stems; four buses give three, named Output 2 to Output 4. The clamp keeps
  // the count non-negative and within the arrays' 32 slots.
  info.mNumAuxOutputStems = std::clamp(config.outputBuses - 1, 0, kMaxAuxOutputStems);
  for (int stem = 0; stem < info.mNumAuxOutputStems; ++stem) {
    info.mAuxOutputStemNames[static_cast<std::size_t>(stem)] = "Output " + std::to_string(stem + 2);
    info.mAuxOutputStemFormats[static_cast<std::size_t>(stem)] = StemFormatForChannels(config.outputChannels);
  }
  info.mManufacturerID = plugin.makerId;
  info.mProductID = plugin.uniqueId;
  info.mPluginID = typeCode;
  const std::string midiNode = std::string(plugin.pluginName) + " Midi";
  info.mInputMIDINodeName = midiNode;
  info.mOutputMIDINodeName = midiNode;
  info.mNeedsInputMIDI = true;
  info.mNeedsOutputMIDI = true;
  info.mNeedsTransport = true;
  info.mInputMIDIChannelMask = 1;  // MIDI channel 1 only
  info.mOutputMIDIChannelMask = 1;
  info.mCanBypass = true;
  info.mLatency = 0;
}

}  // namespace tarn::aax
