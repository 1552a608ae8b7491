#pragma once
// The AAX editor works in physical pixels: before its web view starts, the
// web view's extra start-up arguments (an environment variable the runtime
// reads whenever a web view starts in the process; the editor helper
// inherits it) are made to hold "--force-device-scale-factor=1", so that
// one pixel of the page is one pixel of the screen.

#include <optional>
#include <string>
#include <string_view>

namespace tarn::aax {

inline constexpr const char* kWebViewArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr const char* kForceScaleOneArgument = "--force-device-scale-factor=1";

// The value the variable must get, from its current value (nothing when it
// is unset or cannot be read): the argument alone; or the value with one
// blank (when it is not empty) and the argument; or nothing (leave it) when
// the value already names a device scale factor, whichever.
std::optional<std::string> ExtendedWebViewArguments(std::optional<std::string_view> current);

// Reads and, when needed, sets the variable in the process environment.
// Once changed it stays so for the process: later calls find the argument.
void ForceWebViewScaleFactorOne();

}  // namespace tarn::aax
