#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// What kind of plug-in a host is told it loads.
enum class PluginType : int { kEffect = 0, kInstrument = 1, kMidiEffect = 2 };

// A four-character code as hosts show identities: 'TARN' is 0x5441524E.
constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// The identity and capabilities of a plug-in: what the plug-in base is built
// with and what every deliverable (standalone, VST3, AAX) reports to its host
// from the same table, so that the three never disagree.
struct PluginConfig {
  int paramCount = 0;
  int presetCount = 0;
  // Audio inputs and outputs as "inputs-outputs", e.g. "0-2".
  const char* channelIo = "";
  const char* pluginName = "";
  const char* productName = "";
  const char* makerName = "";
  // 0xMMMMmmpp: major in the high 16 bits, then minor and patch bytes.
  uint32_t version = 0;
  uint32_t uniqueId = 0;
  uint32_t makerId = 0;
  int latency = 0;  // samples, until the plug-in reports another
  bool midiIn = false;
  bool midiOut = false;
  bool mpe = false;
  // The framework's own state-chunk handling; off means the plug-in's
  // SerializeState/UnserializeState are the whole story.
  bool stateChunks = false;
  PluginType type = PluginType::kEffect;
  bool hasEditor = false;
  // Editor sizes in logical pixels.
  int editorWidth = 0;
  int editorHeight = 0;
  int minEditorWidth = 0;
  int minEditorHeight = 0;
  int maxEditorWidth = 0;
  int maxEditorHeight = 0;
  bool hostResize = false;
  const char* bundleId = "";
  const char* appGroup = "";
};

// "1.0.0" for 0x00010000.
std::string VersionText(uint32_t version);

// The audio input and output counts of a channel I/O text such as "0-2";
// false when the text is not two counts joined by a dash.
struct ChannelCounts {
  int inputs = 0;
  int outputs = 0;
};
bool ParseChannelIo(std::string_view text, ChannelCounts& counts);

}  // namespace tarn
