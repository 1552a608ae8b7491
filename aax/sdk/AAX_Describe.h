#pragma once
// The host's side of describing a plug-in (stand-in): the collection that the
// library fills at registration, the effect and component descriptors and
// their property maps. The host implements these; the plug-in calls them.

#include "aax/sdk/AAX.h"

class AAX_IPropertyMap {
 public:
  virtual ~AAX_IPropertyMap() = default;
  virtual AAX_Result AddProperty(AAX_CTypeID property, AAX_CPropertyValue value) = 0;
};

// The render procedure of a component: the host calls it with the contexts
// of the instances to render (see AAX_Render.h).
using AAX_CRenderProc = void (*)(void* const instances[], const void* end);

class AAX_IComponentDescriptor {
 public:
  virtual ~AAX_IComponentDescriptor() = default;
  virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddSideChainIn(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, int32_t stemFormat, const char* name) = 0;
  virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                                 uint32_t channelMask) = 0;
  virtual AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size) = 0;
  virtual AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* meterIds, uint32_t count) = 0;
  // A new property map owned by the descriptor.
  virtual AAX_IPropertyMap* NewPropertyMap() = 0;
  virtual AAX_Result AddProcessProc_Native(AAX_CRenderProc proc, AAX_IPropertyMap* properties) = 0;
};

class AAX_IEffectDescriptor {
 public:
  virtual ~AAX_IEffectDescriptor() = default;
  // A new component descriptor owned by the effect descriptor.
  virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
  virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
  virtual AAX_Result AddName(const char* name) = 0;
  virtual AAX_Result AddCategory(uint32_t category) = 0;
  virtual AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) = 0;
};

class AAX_ICollection {
 public:
  virtual ~AAX_ICollection() = default;
  // A new effect descriptor owned by the collection; null when none can be made.
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
  virtual AAX_Result SetManufacturerName(const char* name) = 0;
  virtual AAX_Result AddPackageName(const char* name) = 0;
  virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
};

// The host's assertion service: a failed check is reported, never fatal.
class AAX_IHostServices {
 public:
  virtual ~AAX_IHostServices() = default;
  virtual void Assert(const char* condition) = 0;
};

// The library's host services, set by the host before it registers the
// plug-in; null while there is none.
void AAX_SetHostServices(AAX_IHostServices* services);
AAX_IHostServices* AAX_GetHostServices();
