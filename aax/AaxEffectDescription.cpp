/*
 * Registers the plug-in's single effect with an AAX collection. It adds one name per line of
 * kAaxNames, the software-generator category, a component built from the parsed channel I/O text
 * and the two create procedures. If all of that succeeded, the effect is added under its
 * identifier. Failures are or-ed together and reported to the host's assertion service rather than
 * thrown.
 */
#include "aax/AaxEffectDescription.h"

#include <string>
#include <string_view>

#include "aax/AaxComponent.h"
#include "aax/AaxGui.h"
#include "aax/AaxPlugin.h"
#include "framework/TarnwickConfig.h"

namespace tarn::aax {
namespace {

void AssertSuccess(AAX_Result err) {
  if (err == AAX_SUCCESS) return;
  // Only reports the failure; with no host services it passes silently, and the caller's result is
  // unchanged.
  if (AAX_IHostServices* services = AAX_GetHostServices()) services->Assert("err == AAX_SUCCESS");
}

// The configurations of a channel I/O text: here the one "0-2".
bool ParseIoConfig(const char* text, AaxIoConfig& config) {
  ChannelCounts counts;
  if (!ParseChannelIo(text, counts)) return false;
  config.inputChannels = counts.inputs;
  config.outputChannels = counts.outputs;
  // Any output channel gives one output bus; zero outputs give none.
  config.outputBuses = counts.outputs > 0 ? 1 : 0;
  return true;
}

}  // namespace

AAX_Result DescribeAaxEffect(AAX_ICollection* collection) {
  if (collection == nullptr) return AAX_ERROR_NULL_OBJECT;
  AAX_IEffectDescriptor* effect = collection->NewDescriptor();
  if (effect == nullptr) return AAX_ERROR_NULL_OBJECT;

  AAX_Result err = AAX_SUCCESS;
  const std::string_view names = kAaxNames;
  // The <= bound and the step past each newline give "Tarnwick\nTARN" two names. A trailing
  // newline would add an empty last name.
  for (std::size_t start = 0; start <= names.size();) {
    std::size_t end = names.find('\n', start);
    if (end == std::string_view::npos) end = names.size();
    const std::string name(names.substr(start, end - start));
    err |= effect->AddName(name.c_str());
    collection->AddPackageName(name.c_str());  // its result does not count
    start = end + 1;
  }
  err |= effect->AddCategory(AAX_ePlugInCategory_SWGenerators);

  const PluginConfig& config = kTarnwickConfig;
  AaxIoConfig io;
  // If the I/O text cannot be parsed, no component is described and err is untouched, so the
  // effect can still be added without a component.
  if (ParseIoConfig(config.channelIo, io)) {
    AaxSetupInfo info;
    FillAaxSetupInfo(0, io, kAaxTypeCode, config, info);
    err |= DescribeAaxComponent(*effect, info, &AaxRender);
    AssertSuccess(err);
  }

  err |= effect->AddProcPtr(reinterpret_cast<void*>(&CreateAaxEffectParameters), kAAX_ProcPtrID_Create_EffectParameters);
  err |= effect->AddProcPtr(reinterpret_cast<void*>(&CreateAaxEffectGui), kAAX_ProcPtrID_Create_EffectGUI);
  // The effect joins the collection only if every call so far succeeded; otherwise err keeps the
  // or-ed failures.
  if (err == AAX_SUCCESS) err = collection->AddEffect(kAaxEffectId, effect);
  AssertSuccess(err);

  collection->SetManufacturerName(config.makerName);
  collection->SetPackageVersion(config.version);
  return err;
}

}  // namespace tarn::aax

AAX_Result GetEffectDescriptions(AAX_ICollection* collection) { return tarn::aax::DescribeAaxEffect(collection); }
