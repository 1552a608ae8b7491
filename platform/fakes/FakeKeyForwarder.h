#pragma once
// Records the keys it is asked to forward.

#include <vector>

#include "platform/KeyForwarder.h"

namespace tarn::platform {

class FakeKeyForwarder final : public KeyForwarder {
 public:
  struct Forwarded {
    NativeWindow window;
    KeyEvent event;
  };
  std::vector<Forwarded> forwarded;
  bool deliver = true;  // what Forward answers for a window

  bool Forward(NativeWindow editorParent, const KeyEvent& event) override {
    forwarded.push_back({editorParent, event});
    return deliver && editorParent != kNoWindow;
  }
};

}  // namespace tarn::platform
