#pragma once
// The voice file (".twv"): one TX81Z voice as a JSON document with the
// effect settings and the patch volume that travel with it.

#include <nlohmann/json.hpp>

namespace tarn {

// {"volumeDb": volume}: the "patch" member of voice and Performance files.
nlohmann::json PatchToJson(double volumeDb);

}  // namespace tarn
