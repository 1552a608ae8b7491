#pragma once
// Tarnwick's identity, the one table that the plug-in object is built with
// and that the standalone program and the VST3 and AAX plug-ins read to
// describe it to their hosts.

#include "framework/PluginConfig.h"

namespace tarn {

inline constexpr PluginConfig kTarnwickConfig = [] {
  PluginConfig config;
  config.paramCount = 320;
  config.presetCount = 1;
  config.channelIo = "0-2";  // no audio input, one stereo output
  config.pluginName = "Tarnwick";
  config.productName = "Tarnwick";
  config.makerName = "Qvel";
  config.version = 0x00010000;
  config.uniqueId = FourCharCode("TARN");
  config.makerId = FourCharCode("Qvel");
  config.latency = 0;  // the resampler's latency is reported once the rate is known
  config.midiIn = true;
  config.midiOut = true;
  config.mpe = false;
  config.stateChunks = false;
  config.type = PluginType::kInstrument;
  config.hasEditor = true;
  config.editorWidth = 1420;
  config.editorHeight = 900;
  config.minEditorWidth = 1020;
  config.minEditorHeight = 620;
  config.maxEditorWidth = 100000;
  config.maxEditorHeight = 100000;
  config.hostResize = true;
  config.bundleId = "";
  config.appGroup = "";
  return config;
}();

}  // namespace tarn
