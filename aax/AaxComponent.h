#pragma once
// The framework's description of one component from its setup record, and
// the render context whose fields that description declares.

#include "aax/AaxSetupInfo.h"
#include "aax/sdk/AAX_Describe.h"
#include "aax/sdk/AAX_Render.h"

namespace tarn::aax {

class AaxPlugin;

// The component's fields: where the host puts each item in the render
// context below.
enum AaxField : AAX_CFieldIndex {
  kFieldAudioIn = 0,
  kFieldAudioOut = 1,
  kFieldBufferLength = 2,
  kFieldInputMidi = 3,
  kFieldOutputMidi = 4,
  kFieldGlobalMidi = 5,
  kFieldTransport = 6,
  kFieldInstance = 7,
  kFieldMeters = 8,
  kFieldFirstAdditionalMidi = 9,  // 15 of them
  kFieldSideChainIn = 26,
  kFieldFirstAuxOutput = 27,  // 32 of them
};

// What the host hands the render procedure for one instance, in field order.
struct AaxRenderContext {
  float** audioIn = nullptr;
  float** audioOut = nullptr;
  int32_t* bufferLength = nullptr;
  AAX_IMIDINode* inputMidi = nullptr;
  AAX_IMIDINode* outputMidi = nullptr;
  AAX_IMIDINode* globalMidi = nullptr;
  AAX_IMIDINode* transport = nullptr;
  AaxPlugin** instance = nullptr;
};

// Describes one component into effect: audio in and out, the buffer
// length, the MIDI nodes, meters, aux stems and side chain the record asks
// for, the instance's private data, the properties of the record and the
// render procedure. Returns the bitwise or of the calls' results.
AAX_Result DescribeAaxComponent(AAX_IEffectDescriptor& effect, const AaxSetupInfo& info, AAX_CRenderProc render);

}  // namespace tarn::aax
