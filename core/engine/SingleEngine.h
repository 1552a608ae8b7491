#pragma once
// The Single engine: plays one voice polyphonically (8 to 32 notes on one to
// four chips) or monophonically, with the Single-mode controllers, portamento,
// the LFO delay and a software LFO. Audio thread only: every call, including
// parameter changes, must come from the thread that renders (changes made
// elsewhere are handed over and applied before a block is rendered).

#include <array>
#include <cstdint>

#include "core/engine/ChipArray.h"
#include "core/engine/LfoDelayRamp.h"
#include "core/engine/MinimumKeyOn.h"
#include "core/engine/SoftwareLfo.h"
#include "patch/VoiceParams.h"

namespace tarn {

// One chip channel: slot i is channel i mod 8 of chip i / 8.
struct VoiceSlot {
  int note = -1;       // the key sounding, -1 none
  int key = 60;        // the key that started it (mono legato keeps it)
  int velocity = 100;
  bool keyDown = false;
  bool sustained = false;  // released while the sustain pedal is down
  bool started = false;    // set at its first note, never cleared
  uint64_t age = 0;        // start counter at its last note on
  double currentPitch = 60.0;
  double targetPitch = 60.0;
};

class SingleEngine {
 public:
  static constexpr int kSlotCount = 32;
  static constexpr int kMonoKeyCapacity = 8;

  SingleEngine();
  SingleEngine(const SingleEngine&) = delete;
  SingleEngine& operator=(const SingleEngine&) = delete;

  // Notes and rendering.
  void NoteOn(int key, int velocity);
  void NoteOff(int key);
  void AllNotesOff();
  // Overwrites n chip-rate samples (55,930.390625 Hz) of left and right;
  // true when they are all 0.
  bool Render(float* left, float* right, int n);

  // Single-mode controllers. Values are limited to their range; an unchanged
  // value (or NaN) does nothing.
  void SetPitchBend(double bend);      // -1..1
  void SetModWheel(double value);      // 0..1
  void SetFoot(double value);          // 0..1
  void SetBreath(double value);        // 0..1
  void SetVolume(double value);        // 0..1, kept as 0..127
  void SetMasterTune(double cents);
  void SetPortamentoSwitch(bool on);
  void SetSustain(bool on);

  // Voice and configuration.
  void SetVoiceParam(int index, int value);  // 0..103, clamped to the row's range
  void SetVoiceCount(int voices);            // 8..32 voices: one to four chips
  // Default voice and controllers, every slot free, chips reset.
  void Init();
  // Writes the whole voice to the active chips.
  void ApplyVoice();

  // Oldest free slot among the allowed ones, else the oldest busy one; ties
  // go to the lower index.
  static int PickVoiceSlot(const std::array<VoiceSlot, kSlotCount>& slots, uint32_t allowedMask);

  // Read-only state.
  const VoiceParams& Voice() const { return voice_; }
  int ChipCount() const { return chips_.chipCount; }
  const OpzChip& Chip(int chip) const { return chips_[chip]; }
  const VoiceSlot& Slot(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }
  int MonoKeyCount() const { return monoCount_; }
  int MonoKey(int i) const { return monoKeys_[static_cast<std::size_t>(i)]; }
  bool MonoRising() const { return monoRising_; }
  const SoftwareLfo& Lfo() const { return lfo_; }
  const LfoDelayRamp& LfoDelay() const { return lfoDelay_; }

 private:
  // Init without applying the voice: the default voice in the record,
  // every state cleared, the chips reset.
  void ClearState();
  struct Controllers {
    double pitchBend = 0.0;
    double modWheel = 0.0;
    double foot = 1.0;
    int volume = 127;
    bool portamentoSwitch = true;
    bool sustain = false;
    double breath = 0.0;
    double masterTuneCents = 0.0;
    double lastPitch = 60.0;
  };

  int SlotCount() const { return chips_.chipCount * 8; }
  bool IsMono() const;
  int PortamentoTime() const;
  double Fold(int key) const;

  void ApplyOperatorParam(int op, int row);
  void ApplyCommonParam(int row);

  void UpdateLfoDepths();
  void UpdateSlotLevels(int slot);
  void UpdateAllSlotLevels();
  void UpdatePitch(int slot);
  void UpdateAllPitches();
  void KeyOnSlot(int slot);
  void KeyOffSlot(int slot);
  // A slot let go by its key: the pedal, while down, holds it; otherwise it
  // is free at once and keyed off once its minimum key-on has passed.
  void ReleaseSlot(int slot);
  // Lets go of the oldest slot whose key is down and plays key; a slot the
  // pedal already holds is the pedal's to release.
  void ReleaseKeyDownSlot(int key);
  void GlideTick();

  void WriteOperatorOnAllChannels(int op, uint8_t base, uint8_t value);
  void ApplyWaveformOnAllChannels(int op);
  void ApplyEnvelopeShiftOnAllChannels(int op);

  int InsertMonoKey(int key);  // returns the sounding key
  bool RemoveMonoKey(int key, bool* wasSounding);

  ChipArray chips_;
  VoiceParams voice_;
  Controllers controllers_;
  std::array<int, kMonoKeyCapacity> monoKeys_{};
  int monoCount_ = 0;
  bool monoRising_ = true;
  SoftwareLfo lfo_;
  LfoDelayRamp lfoDelay_;
  std::array<VoiceSlot, kSlotCount> slots_{};
  MinimumKeyOn minimumKeyOn_;
  uint64_t startCounter_ = 0;
  int portamentoTickSamples_ = 0;
};

}  // namespace tarn
