// The plug-in identity every deliverable reports, and the plug-in base that
// is built with it.
#include <gtest/gtest.h>

#include <string>

#include "framework/PluginBase.h"
#include "framework/TarnwickConfig.h"

namespace tarn {
namespace {

// Values are widened to long long so that integers, flags and the instrument check share one loop.
// Each failure then names its item.
TEST(PluginConfig, TarnwickIdentity) {
  const PluginConfig& c = kTarnwickConfig;
  struct Row {
    const char* item;
    long long value;
    long long expected;
  };
  const Row rows[] = {
      {"parameters", c.paramCount, 320},
      {"presets", c.presetCount, 1},
      {"version", c.version, 0x00010000},
      {"unique id 'TARN'", c.uniqueId, 0x5441524E},
      {"maker id 'Qvel'", c.makerId, 0x5176656C},
      {"latency", c.latency, 0},
      {"MIDI in", c.midiIn, 1},
      {"MIDI out", c.midiOut, 1},
      {"MPE", c.mpe, 0},
      {"framework state chunks", c.stateChunks, 0},
      {"instrument", c.type == PluginType::kInstrument, 1},
      {"editor", c.hasEditor, 1},
      {"editor width", c.editorWidth, 1420},
      {"editor height", c.editorHeight, 900},
      {"minimum width", c.minEditorWidth, 1020},
      {"minimum height", c.minEditorHeight, 620},
      {"maximum width", c.maxEditorWidth, 100000},
      {"maximum height", c.maxEditorHeight, 100000},
      {"host resize", c.hostResize, 1},
  };
  for (const Row& row : rows) EXPECT_EQ(row.value, row.expected) << row.item;
  EXPECT_STREQ(c.channelIo, "0-2");
  EXPECT_STREQ(c.pluginName, "Tarnwick");
  EXPECT_STREQ(c.productName, "Tarnwick");
  EXPECT_STREQ(c.makerName, "Qvel");
  EXPECT_STREQ(c.bundleId, "");
  EXPECT_STREQ(c.appGroup, "");
  EXPECT_EQ(VersionText(c.version), "1.0.0");
  ChannelCounts counts;
  // The config's "0-2" parses to 0 inputs and 2 outputs.
  ASSERT_TRUE(ParseChannelIo(c.channelIo, counts));
  EXPECT_EQ(counts.inputs, 0);
  EXPECT_EQ(counts.outputs, 2);
}

TEST(PluginConfig, VersionTextAndChannelIoText) {
  // VersionText takes the major number from the upper 16 bits and the minor and patch numbers from
  // one byte each. So 0x00020A03 gives 2.10.3, and 0x01000000 gives 256.0.0.
  EXPECT_EQ(VersionText(0x00020A03), "2.10.3");
  EXPECT_EQ(VersionText(0x01000000), "256.0.0");
  // Each of these texts fails to parse. A failed parse returns false and leaves the counts
  // unchanged, so inputs stays at 7.
  const char* bad[] = {"", "2", "-2", "0-", "a-2", "0-2x", "0--2", "0-2-2"};
  for (const char* text : bad) {
    ChannelCounts counts{7, 7};
    EXPECT_FALSE(ParseChannelIo(text, counts)) << text;
    EXPECT_EQ(counts.inputs, 7) << text;
  }
  ChannelCounts counts;
  ASSERT_TRUE(ParseChannelIo("2-12", counts));
  EXPECT_EQ(counts.inputs, 2);
  EXPECT_EQ(counts.outputs, 12);
}

// EditorPlugin is the smallest concrete PluginBase. Its ProcessBlock does nothing, and its
// editor-init callback only counts how often it runs.
class EditorPlugin final : public PluginBase {
 public:
  EditorPlugin() : PluginBase(kTarnwickConfig) {
    SetEditorInitFunc([this] { ++pageLoads; });
  }
  void ProcessBlock(double**, double**, int) override {}
  int pageLoads = 0;
};

// The base refers to the very config it was given, since the addresses match. It sizes its
// parameter set from paramCount and reports the config's latency. The editor-init callback runs on
// every OnWebViewReady and not during construction.
TEST(PluginConfig, BaseIsBuiltFromTheConfigAndRunsTheEditorInitOnEachReadyView) {
  EditorPlugin plug;
  EXPECT_EQ(&plug.Config(), &kTarnwickConfig);
  EXPECT_EQ(plug.Params().Count(), 320);
  EXPECT_EQ(plug.Latency(), 0);
  EXPECT_EQ(plug.pageLoads, 0);  // nothing is loaded while the plug-in is built
  plug.OnWebViewReady();
  plug.OnWebViewReady();  // the editor opened again
  EXPECT_EQ(plug.pageLoads, 2);
}

}  // namespace
}  // namespace tarn
