#pragma once

#include <memory>
#include <string>

#include "framework/Parameter.h"

namespace tarn {

// A fixed number of parameters addressed by index, made once; neither the
// count nor the parameters' addresses ever change, so references may be kept.
class ParameterSet {
 public:
  explicit ParameterSet(int count);

  int Count() const { return mCount; }
  // index must be 0..Count() - 1.
  Parameter& At(int index) { return mParams[static_cast<std::size_t>(index)]; }
  const Parameter& At(int index) const { return mParams[static_cast<std::size_t>(index)]; }
  bool Contains(int index) const { return index >= 0 && index < mCount; }

  // The editor's parameter schema: {"id":"params","params":[...]}.
  std::string SchemaJson() const;

 private:
  int mCount;
  std::unique_ptr<Parameter[]> mParams;
};

}  // namespace tarn
