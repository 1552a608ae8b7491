#pragma once
// A stand-in for the few parts of the AAX SDK that the AAX adapter speaks.
// The SDK itself cannot be had here: this layer declares the calls the
// adapter makes (collection, effect and component descriptors, property
// maps, the effect-parameters and GUI objects, the view container, the MIDI
// nodes and the render context) with the values the adapter relies on, so
// that the adapter builds and runs in tests. No loadable AAX plug-in is
// made from it.

#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;
using AAX_CPropertyValue = int32_t;
using AAX_CBoolean = uint8_t;
using AAX_CFieldIndex = int32_t;
using AAX_CProcPtrID = int32_t;
using AAX_CParamID = const char*;

enum AAX_EError : AAX_Result {
  AAX_SUCCESS = 0,
  AAX_ERROR_INVALID_PARAMETER_ID = -20001,
  AAX_ERROR_NULL_OBJECT = -20004,
  AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
  AAX_ERROR_INVALID_CHUNK_ID = -20007,
  AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008,
  AAX_ERROR_UNIMPLEMENTED = -20009,
};

// Stem formats: the channel count in the low 16 bits.
enum AAX_EStemFormat : uint32_t {
  AAX_eStemFormat_Mono = 0x00000001,
  AAX_eStemFormat_Stereo = 0x00010002,
  AAX_eStemFormat_None = 0xFF9C0000,
};

// The category of software generators (instruments).
inline constexpr uint32_t AAX_ePlugInCategory_SWGenerators = 0x00000800;

// The procedures an effect registers: its effect-parameters and GUI objects.
enum AAX_EProcPtrID : AAX_CProcPtrID {
  kAAX_ProcPtrID_Create_EffectParameters = 0,
  kAAX_ProcPtrID_Create_EffectGUI = 1,
};

// The properties a component description carries.
enum AAX_EProperty : AAX_CTypeID {
  AAX_eProperty_ManufacturerID = 11,
  AAX_eProperty_ProductID = 12,
  AAX_eProperty_PlugInID_Native = 13,
  AAX_eProperty_PlugInID_AudioSuite = 14,
  AAX_eProperty_InputStemFormat = 51,
  AAX_eProperty_OutputStemFormat = 52,
  AAX_eProperty_LatencyContribution = 56,
  AAX_eProperty_CanBypass = 60,
  AAX_eProperty_SupportsSideChainInput = 116,
  AAX_eProperty_UsesHostGeneratedGUI = 151,
  AAX_eProperty_Constraint_MultiMonoSupport = 304,
  AAX_eProperty_UsesTransport = 306,
};

// The kinds of MIDI node a component may have.
enum AAX_EMIDINodeType : int32_t {
  AAX_eMIDINodeType_LocalInput = 0,
  AAX_eMIDINodeType_LocalOutput = 1,
  AAX_eMIDINodeType_Global = 2,
  AAX_eMIDINodeType_Transport = 3,
};

// A size in the view's coordinates.
struct AAX_Point {
  float vert = 0.0f;
  float horz = 0.0f;
};

// The four-character code as the SDK writes it: 'TARN' is 0x5441524E.
constexpr AAX_CTypeID AAX_FourCharCode(const char (&code)[5]) {
  return (static_cast<AAX_CTypeID>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<AAX_CTypeID>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<AAX_CTypeID>(static_cast<uint8_t>(code[2])) << 8) |
         static_cast<AAX_CTypeID>(static_cast<uint8_t>(code[3]));
}
