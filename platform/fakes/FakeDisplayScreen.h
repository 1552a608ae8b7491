#pragma once
// A screen that exists only as numbers, or none at all.

#include <optional>

#include "platform/DisplayScreen.h"

namespace tarn::platform {

class FakeDisplayScreen final : public DisplayScreen {
 public:
  std::optional<ScreenRoom> room;  // nothing: no display can be reached

  FakeDisplayScreen() = default;
  explicit FakeDisplayScreen(std::optional<ScreenRoom> given) : room(given) {}

  std::optional<ScreenRoom> Room() const override { return room; }
};

}  // namespace tarn::platform
