#pragma once
// The framework's AAX GUI object: maps the host's view calls onto the
// instrument's editor window.

#include "aax/sdk/AAX_Effect.h"

namespace tarn::aax {

class AaxPlugin;

class AaxGui final : public AAX_IEffectGUI {
 public:
  AAX_Result Initialize(AAX_IEffectParameters* parameters) override;
  AAX_Result Uninitialize() override;
  // A container: the editor opens in its window; null: the editor closes.
  AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
  // The editor's size (physical pixels in this build).
  AAX_Result GetViewSize(AAX_Point* size) const override;

 private:
  AaxPlugin* mPlugin = nullptr;
};

// The GUI create procedure (procedure 1).
AAX_IEffectGUI* CreateAaxEffectGui();

}  // namespace tarn::aax
