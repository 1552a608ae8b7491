// The render procedure: MIDI packets in, audio and MIDI out, on the host's
// audio thread without allocating, locking or logging.
#include <algorithm>
#include <climits>

#include "aax/AaxPlugin.h"

namespace tarn::aax {

void AaxRender(void* const instances[], const void* end) {
  for (void* const* walk = instances; walk < static_cast<void* const*>(end); ++walk) {
    const auto* context = static_cast<const AaxRenderContext*>(*walk);
    if (context != nullptr && context->instance != nullptr && *context->instance != nullptr) {
      (*context->instance)->Render(*context);
    }
  }
}

void AaxPlugin::Render(const AaxRenderContext& context) {
  const int frames = context.bufferLength != nullptr ? std::max(*context.bufferLength, 0) : 0;
  float* outLeft = context.audioOut != nullptr ? context.audioOut[0] : nullptr;
  float* outRight = context.audioOut != nullptr ? context.audioOut[1] : nullptr;
  if (mScratchLeft.empty()) {
    // Not initialised: nothing to render with.
    if (outLeft != nullptr) std::fill(outLeft, outLeft + frames, 0.0f);
    if (outRight != nullptr) std::fill(outRight, outRight + frames, 0.0f);
    return;
  }

  TimeInfo time;
  if (context.transport != nullptr) {
    if (AAX_ITransport* transport = context.transport->GetTransport()) {
      double tempo = 0.0;
      if (transport->GetCurrentTempo(&tempo) == AAX_SUCCESS && tempo > 0.0) time.tempo = tempo;
      bool playing = false;
      if (transport->IsTransportPlaying(&playing) == AAX_SUCCESS) time.transportIsRunning = playing;
      double quarterNotes = 0.0;
      if (transport->GetCurrentQuarterNotePosition(&quarterNotes) == AAX_SUCCESS) time.ppqPos = quarterNotes;
    }
  }

  mOutputNode = context.outputMidi;
  AAX_CMidiStream* stream = context.inputMidi != nullptr ? context.inputMidi->GetNodeBuffer() : nullptr;
  uint32_t nextPacket = 0;
  const bool bypassed = Bypassed();
  for (int start = 0; start < std::max(frames, 1); start += kMaxBlock) {
    const int length = std::min(kMaxBlock, frames - start);
    mPieceStart = start;
    // The last piece takes every packet left, late ones included.
    DeliverMidiBefore(stream, nextPacket, start + length >= frames ? INT_MAX : start + length, start);
    if (length <= 0) break;
    TimeInfo pieceTime = time;
    if (start > 0 && time.tempo > 0.0 && mPlug->SampleRate() > 0.0) {
      pieceTime.ppqPos += start * time.tempo / (60.0 * mPlug->SampleRate());
    }
    mPlug->SetTimeInfo(pieceTime);
    double* outputs[2] = {mScratchLeft.data(), mScratchRight.data()};
    mPlug->ProcessBlock(nullptr, outputs, length);
    // Bypassed, the instrument keeps playing (so that no note hangs when it
    // comes back) but is not heard.
    for (int i = 0; i < length; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (outLeft != nullptr) outLeft[start + i] = bypassed ? 0.0f : static_cast<float>(mScratchLeft[k]);
      if (outRight != nullptr) outRight[start + i] = bypassed ? 0.0f : static_cast<float>(mScratchRight[k]);
    }
  }
  mOutputNode = nullptr;
}

void AaxPlugin::DeliverMidiBefore(AAX_CMidiStream* stream, uint32_t& next, int end, int pieceStart) {
  if (stream == nullptr || stream->mBuffer == nullptr) return;
  for (; next < stream->mBufferSize; ++next) {
    const AAX_CMidiPacket& packet = stream->mBuffer[next];
    const int at = static_cast<int>(std::min<uint32_t>(packet.mTimestamp, INT_MAX));
    if (at >= end) return;
    TakeMidiPacket(packet, std::max(at - pieceStart, 0));
  }
}

void AaxPlugin::TakeMidiPacket(const AAX_CMidiPacket& packet, int offset) {
  const uint32_t length = std::min<uint32_t>(packet.mLength, 4);
  if (length == 0) return;
  if (mSysExLength < 0 && packet.mData[0] != 0xF0) {
    // A short message is one packet.
    if (packet.mData[0] >= 0x80 && packet.mData[0] < 0xF0) {
      MidiMessage message;
      message.offset = offset;
      message.status = packet.mData[0];
      message.data1 = length > 1 ? packet.mData[1] : 0;
      message.data2 = length > 2 ? packet.mData[2] : 0;
      mPlug->ProcessMidiMsg(message);
    }
    return;
  }
  // System Exclusive comes in packets of up to four bytes: joined here
  // until its end, then handed over whole. One that is too long, or broken
  // off by another status byte, is dropped.
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t byte = packet.mData[i];
    if (byte == 0xF0) {
      mSysExLength = 0;
    } else if (mSysExLength < 0) {
      return;
    } else if (byte >= 0xF8) {
      continue;  // real-time bytes may come in between
    } else if (byte >= 0x80 && byte != 0xF7) {
      mSysExLength = -1;
      return;
    }
    if (mSysExLength < kMaxSysExBytes) {
      mSysEx[static_cast<std::size_t>(mSysExLength)] = byte;
      ++mSysExLength;
    } else {
      mSysExLength = kMaxSysExBytes + 1;
    }
    if (byte == 0xF7) {
      if (mSysExLength <= kMaxSysExBytes) {
        SysExMessage message;
        message.offset = offset;
        message.size = mSysExLength;
        message.data = mSysEx.data();
        mPlug->ProcessSysEx(message);
      }
      mSysExLength = -1;
    }
  }
}

void AaxPlugin::SendMidiMsg(const MidiMessage& message) {
  if (mOutputNode == nullptr || message.status < 0x80 || message.status >= 0xF0) return;
  AAX_CMidiPacket packet;
  packet.mTimestamp = static_cast<uint32_t>(std::max(message.offset + mPieceStart, 0));
  const int kind = message.Kind();
  packet.mLength = kind == midi::kProgramChange || kind == midi::kChannelPressure ? 2 : 3;
  packet.mData[0] = message.status;
  packet.mData[1] = message.data1;
  packet.mData[2] = message.data2;
  mOutputNode->PostMIDIPacket(&packet);
}

void AaxPlugin::SendSysEx(const SysExMessage& message) {
  if (mOutputNode == nullptr || message.data == nullptr || message.size <= 0) return;
  // The node carries packets of up to four bytes; the host copies each.
  AAX_CMidiPacket packet;
  packet.mTimestamp = static_cast<uint32_t>(std::max(message.offset + mPieceStart, 0));
  for (int at = 0; at < message.size; at += 4) {
    packet.mLength = static_cast<uint32_t>(std::min(4, message.size - at));
    std::copy(message.data + at, message.data + at + packet.mLength, packet.mData);
    mOutputNode->PostMIDIPacket(&packet);
  }
}

}  // namespace tarn::aax
