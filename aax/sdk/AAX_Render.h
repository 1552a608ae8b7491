#pragma once
// What the host hands a render procedure (stand-in): audio buffers, the
// buffer length, MIDI nodes with their packets, the transport, and the
// instance's private data.

#include "aax/sdk/AAX.h"

struct AAX_CMidiPacket {
  uint32_t mTimestamp = 0;  // samples into the buffer
  uint32_t mLength = 0;     // bytes of mData used, 1..4
  unsigned char mData[4] = {};
  AAX_CBoolean mIsImmediate = 0;
};

struct AAX_CMidiStream {
  uint32_t mBufferSize = 0;  // packets
  AAX_CMidiPacket* mBuffer = nullptr;
};

class AAX_ITransport {
 public:
  virtual ~AAX_ITransport() = default;
  virtual AAX_Result GetCurrentTempo(double* bpm) const = 0;
  virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
  // Quarter notes from the session's start at the buffer's first sample.
  virtual AAX_Result GetCurrentQuarterNotePosition(double* quarterNotes) const = 0;
};

class AAX_IMIDINode {
 public:
  virtual ~AAX_IMIDINode() = default;
  virtual AAX_CMidiStream* GetNodeBuffer() = 0;
  virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
  virtual AAX_ITransport* GetTransport() = 0;
};
