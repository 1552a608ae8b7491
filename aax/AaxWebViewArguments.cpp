#include "aax/AaxWebViewArguments.h"

#include <cstdlib>

namespace tarn::aax {

std::optional<std::string> ExtendedWebViewArguments(std::optional<std::string_view> current) {
  if (!current) return std::string(kForceScaleOneArgument);
  if (current->find("--force-device-scale-factor") != std::string_view::npos) return std::nullopt;
  std::string value(*current);
  if (!value.empty()) value += ' ';
  value += kForceScaleOneArgument;
  return value;
}

void ForceWebViewScaleFactorOne() {
  // Not locked against other code of the host that touches the environment
  // at the same moment; it runs on the UI thread before the web view starts.
  const char* current = std::getenv(kWebViewArgumentsVariable);
  const std::optional<std::string> value =
      ExtendedWebViewArguments(current != nullptr ? std::optional<std::string_view>(current) : std::nullopt);
  if (value) setenv(kWebViewArgumentsVariable, value->c_str(), 1);
}

}  // namespace tarn::aax
