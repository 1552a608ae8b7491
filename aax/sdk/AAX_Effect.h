#pragma once
// The plug-in's objects that the host talks to (stand-in): the effect
// parameters (parameters and state chunks), the GUI and the view
// container the host gives it.

#include <cstddef>

#include "aax/sdk/AAX.h"

// Where a plug-in sends the changes it makes to its own parameters, so that
// the host can record them as automation.
class AAX_IAutomationDelegate {
 public:
  virtual ~AAX_IAutomationDelegate() = default;
  virtual AAX_Result TouchParameter(AAX_CParamID id) = 0;
  virtual AAX_Result PostSetValueRequest(AAX_CParamID id, double normalized) = 0;
  virtual AAX_Result ReleaseParameter(AAX_CParamID id) = 0;
};

// The host's controller of one instance.
class AAX_IController {
 public:
  virtual ~AAX_IController() = default;
  virtual AAX_Result GetSampleRate(float* sampleRate) const = 0;
  virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
  // Null when the host records no automation.
  virtual AAX_IAutomationDelegate* GetAutomationDelegate() = 0;
};

// A state chunk as the host hands it over: the header, then fSize bytes
// from fData on, in a block the host allocates (AAX_ChunkBlockSize).
struct AAX_SPlugInChunk {
  int32_t fSize = 0;  // bytes of data
  int32_t fVersion = 0;
  AAX_CTypeID fManufacturerID = 0;
  AAX_CTypeID fProductID = 0;
  AAX_CTypeID fPlugInID = 0;
  AAX_CTypeID fChunkID = 0;
  char fName[32] = {};
  char fData[1] = {};
};

// The bytes a chunk of size data bytes takes.
inline constexpr std::size_t AAX_ChunkBlockSize(std::size_t size) { return offsetof(AAX_SPlugInChunk, fData) + size; }

class AAX_IEffectParameters {
 public:
  virtual ~AAX_IEffectParameters() = default;
  virtual AAX_Result Initialize(AAX_IController* controller) = 0;
  virtual AAX_Result Uninitialize() = 0;

  virtual AAX_Result GetNumberOfParameters(int32_t* count) const = 0;
  virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const = 0;
  virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) = 0;

  virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const = 0;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const = 0;
  virtual AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) = 0;
  // How often the plug-in's state changed: the host marks its session edited.
  virtual AAX_Result GetNumberOfChanges(int32_t* changes) const = 0;
  // The host's periodic call on its main thread.
  virtual AAX_Result TimerWakeup() = 0;
};

// The host's container of the plug-in's view.
class AAX_IViewContainer {
 public:
  virtual ~AAX_IViewContainer() = default;
  // The native window the view lives in (an X11 window id here).
  virtual void* GetPtr() = 0;
  virtual AAX_Result SetViewSize(AAX_Point& size) = 0;
};

class AAX_IEffectGUI {
 public:
  virtual ~AAX_IEffectGUI() = default;
  virtual AAX_Result Initialize(AAX_IEffectParameters* parameters) = 0;
  virtual AAX_Result Uninitialize() = 0;
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
  virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
};

// The create procedures an effect registers under its proc ids.
using AAX_CCreateEffectParametersProc = AAX_IEffectParameters* (*)();
using AAX_CCreateEffectGUIProc = AAX_IEffectGUI* (*)();
