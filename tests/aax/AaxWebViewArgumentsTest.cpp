// The web view's start-up arguments in the AAX build: extended with
// "--force-device-scale-factor=1" without losing what was there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "aax/AaxWebViewArguments.h"

namespace tarn::test {
namespace {

using aax::ExtendedWebViewArguments;

// Each row pairs the variable's current value (nullopt when unset) with what
// ExtendedWebViewArguments should give. A nullopt result means the value already names a device
// scale factor and is left as it is, whether that factor is 2 or 1 among other flags. An empty
// value gets the flag alone, with no leading blank.
TEST(AaxWebViewArguments, Table) {
  struct Row {
    std::optional<std::string> current;
    std::optional<std::string> result;
  };
  const Row rows[] = {
      {std::nullopt, "--force-device-scale-factor=1"},
      {"--disable-gpu", "--disable-gpu --force-device-scale-factor=1"},
      {"--force-device-scale-factor=2", std::nullopt},
      {"--a --force-device-scale-factor=1 --b", std::nullopt},
      {"", "--force-device-scale-factor=1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.current.value_or("(unset)"));
    // The string_view points into the row's own string, which outlives the call.
    const std::optional<std::string_view> current =
        row.current ? std::optional<std::string_view>(*row.current) : std::nullopt;
    EXPECT_EQ(ExtendedWebViewArguments(current), row.result);
  }
}

TEST(AaxWebViewArguments, SecondOpeningDoesNotExtendAgain) {
  // The second call finds the flag already present and leaves the value as the first call made it;
  // after unsetenv a call sets the flag alone. The variable is unset at the end, so it does not
  // reach any later test in this process.
  setenv(aax::kWebViewArgumentsVariable, "--disable-gpu", 1);
  aax::ForceWebViewScaleFactorOne();
  aax::ForceWebViewScaleFactorOne();
  EXPECT_STREQ(std::getenv(aax::kWebViewArgumentsVariable), "--disable-gpu --force-device-scale-factor=1");
  unsetenv(aax::kWebViewArgumentsVariable);
  aax::ForceWebViewScaleFactorOne();
  EXPECT_STREQ(std::getenv(aax::kWebViewArgumentsVariable), "--force-device-scale-factor=1");
  unsetenv(aax::kWebViewArgumentsVariable);
}

}  // namespace
}  // namespace tarn::test
