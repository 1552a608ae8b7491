/*
 * Builds the fixed parameter array (a negative count gives none) and joins each parameter's schema
 * line, by index, into one JSON object.
 */
#include "framework/ParameterSet.h"

#include <algorithm>

namespace tarn {

ParameterSet::ParameterSet(int count)
    : mCount(std::max(count, 0)), mParams(std::make_unique<Parameter[]>(static_cast<std::size_t>(mCount))) {}

std::string ParameterSet::SchemaJson() const {
  std::string json = "{\"id\":\"params\",\"params\":[";
  for (int i = 0; i < mCount; ++i) {
    if (i > 0) json += ',';
    json += At(i).JsonDescription(i);
  }
  return json + "]}";
}

}  // namespace tarn
