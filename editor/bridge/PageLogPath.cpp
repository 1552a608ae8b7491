/*
 * Fills the page's log-path element by inserting the path, as JSON text, between its opening and
 * closing tags.
 */
#include "editor/bridge/PageLogPath.h"

#include <nlohmann/json.hpp>

namespace tarn::editor {

std::string WithLogPath(std::string_view html, std::string_view path) {
  std::string page(html);
  const std::size_t slot = page.find(kLogPathSlot);
  if (slot == std::string::npos) return page;
  std::string text = nlohmann::json(std::string(path)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at)) text.replace(at, 1, "\\u003c");
  // Just past the opening tag's ">", so the text lands inside the element.
  const std::size_t contentAt = slot + kLogPathSlot.find("></script>") + 1;
  page.insert(contentAt, text);
  return page;
}

}  // namespace tarn::editor
