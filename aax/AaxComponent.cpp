/*
 * Builds one AAX component description from a setup record and adds it to the effect. It declares
 * each field the host must fill in the render context, attaches a property map of IDs, stem
 * formats and capabilities, and registers the render procedure with that map. Every SDK call's
 * result is or-ed into one value, so one failure does not stop the later calls. Only a missing
 * component or a missing property map returns early.
 */
#include "aax/AaxComponent.h"

#include <algorithm>

namespace tarn::aax {

AAX_Result DescribeAaxComponent(AAX_IEffectDescriptor& effect, const AaxSetupInfo& info, AAX_CRenderProc render) {
  AAX_IComponentDescriptor* component = effect.NewComponentDescriptor();
  // Without a component no field can be declared, so this is the one return before any field is
  // added.
  if (component == nullptr) return AAX_ERROR_NULL_OBJECT;
  AAX_Result err = AAX_SUCCESS;
  // AAX_SUCCESS is zero, so after the bitwise or the result stays AAX_SUCCESS only if every call
  // returned it. Otherwise it is a mix of the failing codes rather than any single one.
  err |= component->AddAudioIn(kFieldAudioIn);
  err |= component->AddAudioOut(kFieldAudioOut);
  err |= component->AddAudioBufferLength(kFieldBufferLength);
  if (info.mWantsSideChain) err |= component->AddSideChainIn(kFieldSideChainIn);
  // A negative count declares no aux stem, and a count above kMaxAuxOutputStems declares only that
  // many. This keeps the fields inside the range reserved from kFieldFirstAuxOutput.
  const int auxStems = std::clamp(info.mNumAuxOutputStems, 0, kMaxAuxOutputStems);
  for (int stem = 0; stem < auxStems; ++stem) {
    err |= component->AddAuxOutputStem(kFieldFirstAuxOutput + stem,
                                       static_cast<int32_t>(info.mAuxOutputStemFormats[static_cast<std::size_t>(stem)]),
                                       info.mAuxOutputStemNames[static_cast<std::size_t>(stem)].c_str());
  }
  if (info.mNeedsInputMIDI) {
    err |= component->AddMIDINode(kFieldInputMidi, AAX_eMIDINodeType_LocalInput, info.mInputMIDINodeName.c_str(),
                                  info.mInputMIDIChannelMask);
    const int more = std::clamp(info.mNumAdditionalInputMIDINodes, 0, kMaxAdditionalInputMidiNodes);
    for (int node = 0; node < more; ++node) {
      // Extra input nodes take the first node's name plus a number starting at 2. With the name
      // "Tarnwick MIDI", the first extra node is "Tarnwick MIDI 2" and the second is "Tarnwick
      // MIDI 3".
      const std::string name = info.mInputMIDINodeName + " " + std::to_string(node + 2);
      err |= component->AddMIDINode(kFieldFirstAdditionalMidi + node, AAX_eMIDINodeType_LocalInput, name.c_str(),
                                    info.mInputMIDIChannelMask);
    }
  }
  if (info.mNeedsOutputMIDI) {
    err |= component->AddMIDINode(kFieldOutputMidi, AAX_eMIDINodeType_LocalOutput, info.mOutputMIDINodeName.c_str(),
                                  info.mOutputMIDIChannelMask);
  }
  if (info.mNeedsGlobalMIDI) {
    err |= component->AddMIDINode(kFieldGlobalMidi, AAX_eMIDINodeType_Global, info.mGlobalMIDINodeName.c_str(),
                                  info.mGlobalMIDIEventMask);
  }
  if (info.mNeedsTransport) {
    // The transport node gets a fixed all-ones 16-bit mask instead of a mask from the record.
    err |= component->AddMIDINode(kFieldTransport, AAX_eMIDINodeType_Transport, info.mTransportMIDINodeName.c_str(),
                                  0xFFFF);
  }
  // Meters are declared only when there is at least one meter and an ID array; otherwise the field
  // stays undeclared.
  if (info.mNumMeters > 0 && info.mMeterIDs != nullptr) {
    err |= component->AddMeters(kFieldMeters, info.mMeterIDs, static_cast<uint32_t>(info.mNumMeters));
  }
  // Reserves room for one AaxPlugin pointer per instance; the render context reads this field as
  // instance.
  err |= component->AddPrivateData(kFieldInstance, static_cast<int32_t>(sizeof(AaxPlugin*)));

  AAX_IPropertyMap* properties = component->NewPropertyMap();
  // The missing map's error is or-ed into the result of the fields declared so far. Neither the
  // render procedure nor the component then reaches the effect.
  if (properties == nullptr) return err | AAX_ERROR_NULL_OBJECT;
  auto add = [&](AAX_CTypeID property, int64_t value) {
    err |= properties->AddProperty(property, static_cast<AAX_CPropertyValue>(value));
  };
  add(AAX_eProperty_ManufacturerID, info.mManufacturerID);
  add(AAX_eProperty_ProductID, info.mProductID);
  add(AAX_eProperty_PlugInID_Native, info.mPluginID);
  // The AudioSuite ID is registered only when the record holds a code other than the
  // four-character code "none".
  if (info.mAudiosuiteID != AAX_FourCharCode("none")) add(AAX_eProperty_PlugInID_AudioSuite, info.mAudiosuiteID);
  add(AAX_eProperty_InputStemFormat, info.mInputStemFormat);
  add(AAX_eProperty_OutputStemFormat, info.mOutputStemFormat);
  add(AAX_eProperty_CanBypass, info.mCanBypass ? 1 : 0);
  add(AAX_eProperty_LatencyContribution, info.mLatency);
  if (info.mNeedsTransport) add(AAX_eProperty_UsesTransport, 1);
  if (info.mWantsSideChain) add(AAX_eProperty_SupportsSideChainInput, 1);
  if (info.mUseHostGeneratedGUI) add(AAX_eProperty_UsesHostGeneratedGUI, 1);
  // Multi-mono is stated only when it is unsupported; when supported, the property is left out.
  if (!info.mMultiMonoSupport) add(AAX_eProperty_Constraint_MultiMonoSupport, 0);
  // The render procedure is registered with the completed map before the component is added to the
  // effect.
  err |= component->AddProcessProc_Native(render, properties);
  err |= effect.AddComponent(component);
  return err;
}

}  // namespace tarn::aax
