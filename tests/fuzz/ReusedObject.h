#pragma once
// One object kept in the same storage for a whole fuzzing run. Fresh() ends
// the previous object and builds a new one in its place, so every input
// starts from exactly the state of a new object, while the memory stays
// mapped: a large object allocated anew per input costs the sanitizer's
// allocator a fresh mapping, its page faults and its clearing each time,
// far more than the code under test.
#include <memory>
#include <new>
#include <utility>

namespace tarn::test {

template <typename T>
class ReusedObject {
 public:
  ReusedObject() = default;
  ReusedObject(const ReusedObject&) = delete;
  ReusedObject& operator=(const ReusedObject&) = delete;
  ~ReusedObject() { End(); }

  template <typename... Args>
  T& Fresh(Args&&... args) {
    End();
    std::construct_at(Get(), std::forward<Args>(args)...);
    mLive = true;
    return *Get();
  }

  // Ends the object now. An input should end its objects before it returns:
  // libFuzzer runs an input that leaves more allocations than it freed a
  // second time, and then through the leak checker, taking it for a leak.
  void End() {
    if (mLive) std::destroy_at(Get());
    mLive = false;
  }

 private:
  T* Get() { return std::launder(reinterpret_cast<T*>(mStorage)); }

  alignas(T) unsigned char mStorage[sizeof(T)];
  bool mLive = false;
};

// Ends a reused object (anything with End()) when the input's scope is left.
template <typename Reused>
class EndedAtReturn {
 public:
  explicit EndedAtReturn(Reused& object) : mObject(object) {}
  EndedAtReturn(const EndedAtReturn&) = delete;
  EndedAtReturn& operator=(const EndedAtReturn&) = delete;
  ~EndedAtReturn() { mObject.End(); }

 private:
  Reused& mObject;
};

}  // namespace tarn::test
