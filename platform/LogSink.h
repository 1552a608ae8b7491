#pragma once
// Where the platform's implementations report what went wrong. The
// platform sits below the process's log, so whoever creates an
// implementation hands it a sink that writes there; a default-constructed
// sink drops the lines.

#include <functional>
#include <string>

namespace tarn::platform {

using LogSink = std::function<void(const std::string& line)>;

}  // namespace tarn::platform
