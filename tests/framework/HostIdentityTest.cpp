// The host's number from the product name it gives.
#include "framework/HostIdentity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

TEST(HostIdentity, FromTheProductName) {
  struct Case {
    std::string name;
    int id;
  };
  const std::vector<Case> cases = {
      {"Bitwig Studio", 34}, {"BITWIG STUDIO 5.1", 34}, {"Logic Pro", 21},     {"logic", 21},
      {"Bitwig", 0},         {"Tarnwick test host", 0}, {"", 0},               {"REAPER", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HostIdFromProductName(c.name), c.id) << c.name;
}

}  // namespace
}  // namespace tarn
