/*
 * Builds the call texts. The tagged script is built as a std::string around Base64Encode; the two
 * value scripts are written with snprintf into the caller's buffer, which truncates at capacity.
 */
#include "editor/bridge/PageScripts.h"

#include <cstdio>

#include "editor/bridge/Base64.h"

namespace tarn::editor {

std::string TaggedMessageScript(int tag, const uint8_t* data, std::size_t size) {
  const bool hasData = data != nullptr && size > 0;
  const std::string base64 = hasData ? Base64Encode(data, size) : std::string();
  // Example: a 4-character base64 text gives a len of 5.
  const std::size_t length = hasData ? base64.size() + 1 : 0;
  std::string script;
  script.reserve(base64.size() + 40);
  script += "SAMFD(";
  script += std::to_string(tag);
  script += ", ";
  script += std::to_string(length);
  script += ", '";
  script += base64;
  script += "')";
  return script;
}

void ParamValueScript(char* buffer, std::size_t capacity, int index, double normalized) {
  // %f prints six decimals, so 0.5 becomes 0.500000.
  std::snprintf(buffer, capacity, "SPVFD(%i, %f)", index, normalized);
}

void ControlValueScript(char* buffer, std::size_t capacity, int controlTag, double value) {
  std::snprintf(buffer, capacity, "SCVFD(%i, %f)", controlTag, value);
}

}  // namespace tarn::editor
