#pragma once
// The log file's path, written into the editor page as it is loaded, so that
// the page's start-up failure text can say where the log is on this system.

#include <string>
#include <string_view>

namespace tarn::editor {

// The element the page reads the path from; the built page holds it empty.
inline constexpr std::string_view kLogPathSlot = R"(<script type="application/json" id="log-path"></script>)";

// html with its first empty slot holding path as a JSON string ("<"
// escaped, so that no path can end the element early); html as it is when
// it has no slot.
std::string WithLogPath(std::string_view html, std::string_view path);

}  // namespace tarn::editor
