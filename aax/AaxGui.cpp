/*
 * Forwards the host's GUI calls to the AaxPlugin found behind the effect-parameters object. Until
 * Initialize finds one, SetViewContainer and GetViewSize answer AAX_ERROR_NULL_OBJECT.
 */
#include "aax/AaxGui.h"

#include "aax/AaxPlugin.h"
#include "core/base/GuardedEntry.h"

namespace tarn::aax {

AAX_IEffectGUI* CreateAaxEffectGui() { return new (std::nothrow) AaxGui(); }

AAX_Result AaxGui::Initialize(AAX_IEffectParameters* parameters) {
  // dynamic_cast yields null for parameters that are not an AaxPlugin, and Initialize then fails.
  mPlugin = dynamic_cast<AaxPlugin*>(parameters);
  return mPlugin != nullptr ? AAX_SUCCESS : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AaxGui::Uninitialize() try {
  if (mPlugin != nullptr) mPlugin->CloseView();
  mPlugin = nullptr;
  return AAX_SUCCESS;
} catch (...) {
  // The exception is reported and turned into kCallAbandoned, so it does not propagate into the
  // host.
  ReportEscapedException("AAX: the view's Uninitialize");
  return kCallAbandoned;
}

AAX_Result AaxGui::SetViewContainer(AAX_IViewContainer* container) try {
  if (mPlugin == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (container != nullptr) {
    mPlugin->OpenView(*container);
  } else {
    mPlugin->CloseView();
  }
  return AAX_SUCCESS;
} catch (...) {
  ReportEscapedException("AAX: SetViewContainer");
  return kCallAbandoned;
}

AAX_Result AaxGui::GetViewSize(AAX_Point* size) const {
  if (size == nullptr || mPlugin == nullptr) return AAX_ERROR_NULL_OBJECT;
  const platform::PixelSize editor = mPlugin->EditorSize();
  // Physical pixels are passed as they are: a 1200x800 editor is reported as horz 1200, vert 800.
  size->horz = static_cast<float>(editor.width);
  size->vert = static_cast<float>(editor.height);
  return AAX_SUCCESS;
}

}  // namespace tarn::aax
