// The plug-in object is built with the identity the deliverables report.
#include <gtest/gtest.h>

#include "core/plugin/Tarnwick.h"
#include "framework/TarnwickConfig.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

TEST(Identity, PlugInIsBuiltWithTheTarnwickConfiguration) {
  InstanceInfo info;
  info.userFolders = &test::TestFolders();
  const std::unique_ptr<Tarnwick> plug = MakePlug(info);
  ASSERT_NE(plug, nullptr);
  EXPECT_EQ(&plug->Config(), &kTarnwickConfig);
  EXPECT_EQ(plug->Params().Count(), kTarnwickConfig.paramCount);
  EXPECT_EQ(plug->Latency(), 0);  // reported by the first reset
  plug->OnWebViewReady();         // the editor seam is in place and safe to run
}

}  // namespace
}  // namespace tarn
