// The machine's MIDI stack is logged by the first plug-in object of a
// process only.
#include <gtest/gtest.h>

#include "platform/fakes/FakeMidiStack.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/LogCapture.h"

namespace tarn {
namespace {

TEST(MidiStackOncePerProcess, ALaterPlugInObjectLogsNothing) {
  platform::FakeMidiStack first;
  platform::FakeMidiStack second;
  InstanceInfo info;
  info.userFolders = &test::TestFolders();
  info.midiStack = &first;
  auto one = MakePlug(info);  // logs, unless an earlier object of this program did
  const test::LogCapture log;
  info.midiStack = &second;
  auto two = MakePlug(info);
  EXPECT_EQ(second.queries, 0);
  EXPECT_TRUE(log.Lines("MidiStack").empty());
}

}  // namespace
}  // namespace tarn
