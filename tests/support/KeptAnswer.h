#pragma once
// The answer to an asynchronous call of a web view (a script's result, a
// snapshot), kept apart from the caller's stack frame. A page busy loading
// on a loaded machine may answer after the caller's wait gave up and
// returned; the answer then lands in this shared cell, where nobody reads
// it, instead of in a finished frame.

#include <memory>
#include <optional>
#include <utility>

namespace tarn::test {

template <typename T>
class KeptAnswer {
 public:
  // The callback to hand to the call; it may outlive this object.
  auto Callback() const {
    return [cell = mCell](T value) { *cell = std::move(value); };
  }
  bool Came() const { return mCell->has_value(); }
  // What came; call only once Came().
  T& Value() const { return **mCell; }

 private:
  std::shared_ptr<std::optional<T>> mCell = std::make_shared<std::optional<T>>();
};

}  // namespace tarn::test
