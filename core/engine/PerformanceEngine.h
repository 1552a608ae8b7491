#pragma once
// The eight-part Performance engine: plays a Performance's parts, each with
// its own voice, receive channel, key range, note budget, volume, outputs,
// detune, note shift, micro-tuning and LFO choice, on the voice slots of one
// to four OPZ chips (slot n is channel n mod 8 of chip n / 8). The TX81Z's
// performance effects (delay echoes, pan, chords) are played by the tone
// generator itself.
//
// Audio thread only. Every table is a fixed array inside the object; loading,
// editing, playing and rendering allocate nothing, and a full table drops the
// new entry silently.
//
// The engine's work is spread over files by purpose:
//   PerformanceEngine.cpp         loading, slot allotment, resets, polyphony
//   PerformancePartProgramming.cpp pitches, levels, outputs, LFO registers
//   PerformanceLfoAssignment.cpp  which LFO each part hears
//   PerformanceRouting.cpp        MIDI acceptance, notes, voices, controllers
//   PerformanceRender.cpp         rendering in pieces cut at due events
//   PerformanceDelayEchoes.cpp, PerformancePanEffect.cpp, PerformanceChords.cpp
//   PerformancePartSetters.cpp    single part parameters, effect byte, multi-timbral
//   PerformanceQueuedEdits.cpp    the engine step of each queued edit
// PerformancePlayback.h holds the active Performance beside the engine for
// the render loop.

#include <array>
#include <cstdint>

#include "core/engine/ChipArray.h"
#include "core/engine/LfoDelayRamp.h"
#include "core/engine/MinimumKeyOn.h"
#include "core/engine/SingleEngine.h"
#include "core/engine/SoftwareLfo.h"
#include "core/engine/VoiceRegisterMapping.h"
#include "patch/Performance.h"
#include "patch/VoiceParams.h"

namespace tarn {

inline constexpr int kPerformanceSlotCount = 32;

// Which voice slots each part owns.
struct SlotAllotment {
  std::array<uint32_t, kPerformancePartCount> partMask{};  // bit n = slot n
  std::array<int8_t, kPerformanceSlotCount> slotOwner{};   // -1 none
  int32_t slotCount = 0;

  SlotAllotment() { slotOwner.fill(-1); }
};

// The playing state of one part.
struct PartState {
  static constexpr int kMonoCapacity = 5;

  VoiceParams voice;
  double pitchBend = 0.0;  // -1 .. +63/64
  double modWheel = 0.0;   // 0..1
  double foot = 1.0;       // 0..1
  int32_t ccVolume = 127;  // controller 7
  int32_t volume = -1;     // part volume 0..99; -1 once controller 7 took over
  bool portamentoOn = true;
  double breath = 0.0;
  bool sustainPedal = false;
  double lastPitch = 60.0;
  int32_t lastNote = -1;
  // Held notes of a mono part in play order; the last one sounds.
  std::array<int32_t, 8> monoNotes{};
  // The key that produced each entry, or kReleasedUnderPedal.
  std::array<int32_t, 8> monoKeys{};
  int32_t monoCount = 0;
  bool monoAscending = true;

  // Removes entry i of the mono list (both arrays), closing the gap.
  void EraseMonoEntry(int i) {
    for (int j = i; j + 1 < monoCount; ++j) {
      monoNotes[static_cast<std::size_t>(j)] = monoNotes[static_cast<std::size_t>(j + 1)];
      monoKeys[static_cast<std::size_t>(j)] = monoKeys[static_cast<std::size_t>(j + 1)];
    }
    --monoCount;
  }
};

inline constexpr int32_t kReleasedUnderPedal = -2;

// The keys a part holds, for the delay and pan effects.
struct HeldNotes {
  std::array<bool, 128> held{};
  int32_t count = 0;
  int32_t firstNote = 64;
  int32_t firstVelocity = 64;
};

struct DelayEcho {
  bool active = false;
  bool done = false;  // no further echoes
  int32_t part = 0;
  int32_t note = 0;
  int32_t velocity = 0;
  int64_t start = 0;     // engine clock at the note-on
  int64_t release = -1;  // engine clock at the note-off, -1 while held
  int32_t echoCount = 0;
  int32_t offCount = 0;
};

struct ChordStrum {
  bool active = false;
  int32_t part = 0;
  int32_t channel = 0;
  int32_t key = 0;
  int32_t chordNote = 0;
  int32_t velocity = 0;
  int64_t due = 0;
};

// A part's fixed triangle LFO: its vibrato and the pan effect's movement.
struct VibratoLfo {
  uint16_t phase = 0x3FFF;
  uint16_t step = 0;
};

class PerformanceEngine {
 public:
  static constexpr int kPartCount = kPerformancePartCount;
  static constexpr int kSlotCount = kPerformanceSlotCount;
  static constexpr int kEchoCount = 64;
  static constexpr int kStrumCount = 8;
  static constexpr int kTickSamples = 584;

  PerformanceEngine();
  PerformanceEngine(const PerformanceEngine&) = delete;
  PerformanceEngine& operator=(const PerformanceEngine&) = delete;

  // --- Loading and configuration --------------------------------------

  // Loads a Performance (call Reset first). False for one that fails
  // validation; the caller then keeps playing the Single engine.
  bool Configure(const Performance& performance);
  // Re-applies a part table; force also restarts the chip LFOs and vibratos.
  void ApplyCommon(const PerformanceCommon& common, bool forceLfoSetup);
  // Gives a part a new voice (number 0..159).
  void SetPartVoice(int part, int number, const VoiceParams& voice);
  void ResetAllVoices();
  void ResetPartVoices(int part);
  // Echoes, strums and notes cleared, every slot keyed off and silenced.
  void Reset();

  // Polyphony: the chips in use (1..4). SetChipCount, called after Reset,
  // resets the chips and slots and re-applies the loaded part table.
  // TakeChipCount only takes the count and clears the slots, for an engine
  // that plays nothing until Configure, which resets those chips and
  // applies its own part table.
  bool UsesChips(int chips) const { return chips == mChips.chipCount; }
  void SetChipCount(int chips);
  void TakeChipCount(int chips);
  // Master tune in cents: re-pitches the sounding notes when it changed.
  void FollowMasterTune(double cents);
  // The soloed part (-1 none, 0..7): the other parts are muted while set.
  void FollowSoloPart(int part);

  static bool AllotVoiceSlots(const PerformanceCommon& common, int voices, SlotAllotment& out);

  // --- MIDI -------------------------------------------------------------

  // One channel message; true when the engine consumed it.
  bool HandleMidi(uint8_t status, uint8_t data1, uint8_t data2);
  // Returns the parts that took the note (bit p).
  uint8_t NoteOn(int channel, int note, int velocity);
  uint8_t NoteOnParts(int channel, int note, int velocity);
  void NoteOff(int channel, int note);

  void SetModWheel(int channel, int value);
  void SetBreath(int channel, int value);
  void SetFoot(int channel, int value);
  void SetVolumeController(int channel, int value);
  void SetOutputAssignController(int channel, int value);
  void SetSustain(int channel, int value);
  void SetPortamentoSwitch(int channel, int value);
  void AllNotesOffController(int channel);
  void SetPitchBend(int channel, int value);

  // --- Rendering --------------------------------------------------------

  // Overwrites n chip-rate samples of left and right; true when they are
  // all 0.
  bool Render(float* left, float* right, int n);

  // --- Part programming -------------------------------------------------

  double PartNotePitch(int part, int key) const;
  // Each of these is an edit of its own (EditScope).
  void UpdatePartOutput(int part);
  void UpdateAllLfoDepths();
  void UpdatePartLfoSensitivity(int part);
  void UpdateOwnLfoOffsets(int part, bool force);
  void RetunePartVoices();
  // Rejected (false, nothing changed) when a sounding micro-tuned part would
  // lose the user table it uses.
  bool SetMicroTuneTables(const MicroTuneTables& tables);

  // --- LFO assignment ---------------------------------------------------

  void SetupSharedLfos();
  int SharedLfoOfPart(int part) const;
  bool UsesOwnLfo(int part) const { return part >= 0 && part < kPartCount && ((OwnLfoParts() >> part) & 1) != 0; }
  bool UsesVibratoLfo(int part) const {
    return part >= 0 && part < kPartCount && !mLfoOwn[static_cast<std::size_t>(part)] && PartActive(part) &&
           CommonPart(part).lfoSelect == 3;
  }
  // The same for every part at once (bit p = part p).
  uint8_t OwnLfoParts() const;
  uint8_t VibratoLfoParts() const;
  void ResetVibratoLfos();
  void ResetOwnLfos();
  void RestartOwnLfo(int part);

  // --- Part parameter setters (queued edits) ----------------------------

  bool SetPartVoiceParam(int part, int index, int value);
  bool SetEffectDataByte(int position, int value);
  bool SetMultiTimbral(bool on);
  // The engine step of one queued edit; false refuses it with nothing changed.
  // active is the audio thread's copy of the playing Performance, before the
  // edit is applied to it.
  bool ApplyEditStep(int kind, int part, int index, int value, const VoiceParams* voice, const Performance& active);

  // --- Effects ----------------------------------------------------------

  int PanEffectAttenuation(int part) const;
  int PanEffectVolume(int part) const;

  // --- Read-only state --------------------------------------------------

  int ChipCount() const { return mChips.chipCount; }
  const OpzChip& Chip(int chip) const { return mChips[chip]; }
  const PerformanceCommon& Common() const { return mCommon; }
  const EffectData& Effect() const { return mEffectData; }
  const SlotAllotment& Allotment() const { return mAllotment; }
  bool OverCapacity() const { return mOverCapacity; }
  const PartState& Part(int part) const { return mParts[static_cast<std::size_t>(part & 7)]; }
  const VoiceSlot& Slot(int slot) const { return mSlots[static_cast<std::size_t>(slot & 31)]; }
  int OutputAssign(int part) const { return mOutputAssign[static_cast<std::size_t>(part & 7)]; }
  int Pan(int part) const { return mPan[static_cast<std::size_t>(part & 7)]; }
  bool MultiTimbral() const { return mMultiTimbral; }
  int SoloPart() const { return mSoloPart; }
  int LfoSourcePart(int lfo) const { return mLfoSourcePart[static_cast<std::size_t>(lfo & 1)]; }
  const VibratoLfo& Vibrato(int part) const { return mVibratoLfo[static_cast<std::size_t>(part & 7)]; }
  int VibratoPitch(int part) const { return mVibratoPitch[static_cast<std::size_t>(part & 7)]; }
  int OwnLfoPitch(int part) const { return mOwnLfoPitch[static_cast<std::size_t>(part & 7)]; }
  int OwnLfoAmp(int part) const { return mOwnLfoAmp[static_cast<std::size_t>(part & 7)]; }
  const SoftwareLfo& SharedLfo(int lfo) const { return mSharedLfo[static_cast<std::size_t>(lfo & 1)]; }
  const SoftwareLfo& OwnLfo(int part) const { return mOwnLfo[static_cast<std::size_t>(part & 7)]; }
  const LfoDelayRamp& SharedLfoDelay(int lfo) const { return mSharedLfoDelay[static_cast<std::size_t>(lfo & 1)]; }
  const HeldNotes& Held(int part) const { return mHeldNotes[static_cast<std::size_t>(part & 7)]; }
  const DelayEcho& Echo(int i) const { return mEchoes[static_cast<std::size_t>(i & 63)]; }
  const ChordStrum& Strum(int i) const { return mChordStrums[static_cast<std::size_t>(i & 7)]; }
  int ChordKey(int slot) const { return mChordKey[static_cast<std::size_t>(slot & 31)]; }
  int SlotAttenuation(int slot) const { return mSlotAttenuation[static_cast<std::size_t>(slot & 31)]; }
  const MicroTuneTables& Tuning() const { return mTuning; }
  double TickPeriod() const { return mTickPeriod; }
  uint64_t Now() const { return mNow; }
  int AlternateNext() const { return mAlternateNext; }
  int ControlChangeReceive() const { return mControlChangeReceive; }
  int PitchBendReceive() const { return mPitchBendReceive; }

  // The vibrato's pitch offset (1/64 semitone) at a phase for a PM sum 0..255.
  static int TrianglePitchOffset(uint16_t phase, int depth);
  // A pitch moved by a built-in micro-tuning (table select 2..12).
  static double ApplyMicroTunePreset(int select, double pitch, int key);

 private:
  // Loading
  bool LoadParts(const Performance& performance);
  void StoreAllotment(bool fits, const SlotAllotment& allotment);
  void SetTickPeriod();
  void SilenceChannels(uint32_t voiceMask);
  void ClearSlots();
  bool PartTablesExist(const PerformanceCommon& common, const MicroTuneTables& tables) const;

  // Routing
  bool PartActive(int part) const { return part >= 0 && part < kPartCount && CommonPart(part).maxNotes > 0; }
  bool PartOwnsSlots(int part) const { return part >= 0 && part < kPartCount && PartMask(part) != 0; }
  bool PartIsMono(int part) const;
  bool PartReceivesChannel(int part, int channel) const {
    if (!PartActive(part) || channel < 0 || channel > 15) return false;
    if (!mMultiTimbral) return true;
    const int receive = CommonPart(part).receiveChannel;
    return receive == kOmniReceiveChannel || receive == channel;
  }
  bool NoteInPartRange(int part, int note) const {
    if (!PartActive(part) || note < 0 || note > 127) return false;
    const int low = CommonPart(part).lowNote;
    const int high = CommonPart(part).highNote;
    if (low <= high) return note >= low && note <= high;
    return note >= low || note <= high;  // the range wraps around
  }
  bool PartAcceptsChannel(int part, int channel) const;
  bool PartAcceptsController(int part, int channel, int selector) const;
  // PartAcceptsController, or in alternate assign mode its replacement.
  bool PartTakesController(int part, int channel, int selector) const;
  uint8_t PartMaskForNote(int channel, int note) const;
  int FirstPartSlot(int part) const;
  int MonoNoteOn(int part, int note, int velocity, int key);
  int PolyNoteOnPart(int part, int note, int velocity);
  void StartVoice(int part, int slot, int note, int velocity, bool retrigger);
  // What starting a voice asks of the parts' LFO choices: the parts on an
  // own LFO or a vibrato, each part's chip LFO (-1 none), and the parts
  // whose triangle LFO (vibrato or pan) a synchronised key restarts. They
  // change only with edits, so they are worked out again after each one.
  struct VoiceStartPlan {
    bool valid = false;
    uint64_t edits = 0;
    uint8_t ownLfoParts = 0;
    uint8_t vibratoParts = 0;
    uint8_t syncedTriangleParts = 0;
    std::array<int8_t, kPerformancePartCount> sharedLfo{};
  };
  const VoiceStartPlan& StartPlan() {
    return mStartPlan.valid && mStartPlan.edits == mEdits ? mStartPlan : RefreshStartPlan();
  }
  const VoiceStartPlan& RefreshStartPlan();
  void ReleaseMonoVoice(int part, int note);
  void ReleasePolyNote(int part, int note);
  void RemoveMonoNote(int part, int note);
  // Inserts into the part's held list; returns whether the list was empty.
  bool InsertMonoNote(int part, int note, int key);
  void KeyOnSlot(int part, int slot);
  void KeyOffSlot(int slot);
  // Keyed off now, or once its minimum key-on has passed.
  void LetGoSlot(int slot);
  void ReleaseSlot(int part, int slot);

  // Part programming that the engine's own note, render and edit paths
  // call; the caches they keep trust the edit count, so an outside caller
  // would have to open an edit first.
  void UpdateSlotPitch(int part, int slot);
  void UpdatePartSlotLevels(int part, int slot);
  void UpdateAllPartLevels();
  void UpdateSharedLfoDepths(int lfo);

  // Rendering
  int PieceLength(int remaining, uint8_t ownLfoParts);
  void AdvanceOwnLfos(int n, uint8_t ownLfoParts);
  void StepVibratoLfos();
  void GlideTick();
  static int SamplesToOwnStep(const SoftwareLfo& lfo);
  // The pitch (1/64 semitone) and level offsets of a part's own LFO now.
  void OwnLfoOffsetsNow(int part, int& pitch, int& amp);
  // UpdateOwnLfoOffsets for a part known to use its own LFO.
  void ApplyOwnLfoOffsets(int part, bool force);

  // Delay effect
  void RecordHeldNote(uint8_t mask, int note, int velocity);
  void UpdateNoteOnLevels();
  // Whether two parts' voices are equal (remembered until the next edit).
  bool SameVoice(int part, int other);
  // Held by everything but notes and rendering while it changes the engine:
  // the levels may no longer match their records, and the edit count moves
  // on as it begins and again as it ends, so that nothing recorded during
  // the change counts as recorded after it.
  class EditScope {
   public:
    explicit EditScope(PerformanceEngine& engine) : mEngine(engine) {
      mEngine.mLevelsInSync = false;
      ++mEngine.mEdits;
      ++mEngine.mEditDepth;
      mEngine.mEditStamp = kNoEditStamp;
    }
    ~EditScope() {
      mEngine.mLevelsInSync = false;
      ++mEngine.mEdits;
      --mEngine.mEditDepth;
      if (mEngine.mEditDepth == 0) mEngine.mEditStamp = mEngine.mEdits;
    }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

   private:
    PerformanceEngine& mEngine;
  };
  static constexpr uint64_t kNoEditStamp = ~uint64_t{0};
  void ReleaseHeldNote(uint8_t mask, int note);
  void ScheduleEchoes(uint8_t mask, int note, int velocity);
  void ReleaseEchoes(uint8_t mask, int note);
  void ProcessDelayEchoes();
  bool NextEchoTime(int64_t& time) const;
  int64_t EchoOffset(int k) const;
  int EchoNote(int note, int k) const;
  void PlayEchoNote(int part, int note, int velocity, int attenuation);
  void ReleaseEchoNote(int part, int note);
  void ClearPartEchoes(int part);

  // Chord effect
  uint8_t ChordNoteOn(int channel, int note, int velocity);
  bool ChordFirstNote(int part, int channel, int key, int chordNote, int velocity);
  void PlayDueStrums();
  void ReleasePartKey(int channel, int key);
  bool NextStrumTime(int64_t& time) const;
  int FirstPartWithSlots() const;

  // Setters
  bool SetPartOperatorParam(int part, int index, int value);
  bool SetPartAlgorithm(int part, int algorithm, int feedback);
  bool SetPartLfoSensitivity(int part, int pitchSensitivity, int ampSensitivity);
  bool SetPartLfoParam(int part, int index, int value);
  void RetunePart(int part);
  int VibratoOffsetNow(int part) const;

  PartState& P(int part) { return mParts[static_cast<std::size_t>(part)]; }
  const PartState& P(int part) const { return mParts[static_cast<std::size_t>(part)]; }
  VoiceSlot& S(int slot) { return mSlots[static_cast<std::size_t>(slot)]; }
  const VoiceSlot& S(int slot) const { return mSlots[static_cast<std::size_t>(slot)]; }
  const PerformancePart& CommonPart(int part) const { return mCommon.parts[static_cast<std::size_t>(part)]; }
  PerformancePart& CommonPart(int part) { return mCommon.parts[static_cast<std::size_t>(part)]; }
  uint32_t PartMask(int part) const { return mAllotment.partMask[static_cast<std::size_t>(part)]; }

  MicroTuneTables mTuning;
  double mMasterTune = 0.0;
  ChipArray mChips;
  PerformanceCommon mCommon;
  SlotAllotment mAllotment;
  bool mOverCapacity = false;
  std::array<PartState, kPartCount> mParts{};
  std::array<uint8_t, kPartCount> mOutputAssign{};
  std::array<int8_t, kPartCount> mPan{};
  bool mMultiTimbral = true;
  int32_t mSoloPart = -1;
  std::array<HeldNotes, kPartCount> mHeldNotes{};
  std::array<EffectData, kPartCount> mEffectLatch{};
  std::array<ChordStrum, kStrumCount> mChordStrums{};
  std::array<int32_t, kSlotCount> mChordKey{};
  std::array<int32_t, kSlotCount> mChordChannel{};
  std::array<VoiceParams, 2> mSharedLfoVoice{};
  std::array<int32_t, 2> mLfoSourcePart{-1, -1};
  std::array<SoftwareLfo, 2> mSharedLfo;
  std::array<LfoDelayRamp, 2> mSharedLfoDelay{};
  std::array<VibratoLfo, kPartCount> mVibratoLfo{};
  std::array<LfoDelayRamp, kPartCount> mVibratoDelay{};
  std::array<int32_t, kPartCount> mVibratoPitch{};
  std::array<bool, kPartCount> mLfoOwn{};
  std::array<SoftwareLfo, kPartCount> mOwnLfo;
  std::array<LfoDelayRamp, kPartCount> mOwnLfoDelay{};
  std::array<int32_t, kPartCount> mOwnLfoPitch{};
  std::array<int32_t, kPartCount> mOwnLfoAmp{};
  EffectData mEffectData;
  std::array<int32_t, kSlotCount> mSlotAttenuation{};
  std::array<DelayEcho, kEchoCount> mEchoes{};
  // False only while no entry of mEchoes is active: their scans are skipped.
  bool mEchoesMayBeActive = false;
  uint64_t mNow = 0;
  double mTickPeriod = 584.0;
  std::array<VoiceSlot, kSlotCount> mSlots{};
  MinimumKeyOn mMinimumKeyOn;
  uint64_t mAgeCounter = 0;
  int32_t mGlideCounter = 0;
  int32_t mControlChangeReceive = 1;
  int32_t mAlternateNext = 0;
  // While a note-on starts its voices: the held-note record that ends it
  // sets the levels of every started voice, so starting one leaves them.
  bool mLevelsFollow = false;
  // The slots a note-on started while its levels follow.
  uint32_t mFollowedSlots = 0;
  // True while every started voice's levels match their record and the chip
  // holds them: set by a note-on's full level pass, kept by note-ons,
  // note-offs and rendering (which set the levels of what they change
  // themselves), cleared by everything else. While it holds, a note-on sets
  // only the levels of the voices it started.
  bool mLevelsInSync = false;
  // Counts the changes that are not notes or rendering: a voice, controller
  // or part setting stays what it was while the count does.
  uint64_t mEdits = 0;
  // The edit scopes open now: inside one a voice may change without the
  // count moving.
  int32_t mEditDepth = 0;
  // What a record stamped with the edit count is checked against: the
  // count outside edits, kNoEditStamp (which the count never reaches)
  // inside one, where a voice may change without the count moving. A
  // record made during an edit is thus never taken for current, neither
  // within the edit nor after it.
  uint64_t mEditStamp = 0;
  // Whether two parts' voices are equal, for each pair compared since the
  // edit count was mVoiceMatchEdits (bit q of entry p).
  uint64_t mVoiceMatchEdits = 0;
  std::array<uint8_t, kPartCount> mVoiceMatchKnown{};
  std::array<uint8_t, kPartCount> mVoiceMatchEqual{};
  // What each slot's total levels were last worked out from and came to: a
  // note-on sets every started voice's levels again, mostly to what they
  // were.
  struct SlotLevels {
    bool valid = false;
    int part = 0;
    LevelInputs in;
    int amp = 0;
    VoiceParams voice;
    uint64_t voiceEdits = 0;  // the engine's edit count when the voice was copied
    std::array<uint8_t, 4> levels{};
  };
  std::array<SlotLevels, kSlotCount> mSlotLevels{};
  // The levels worked out last, outside edits, for any slot: the parts that
  // take a note mostly work them out from the same inputs and equal voices.
  struct LastLevels {
    bool valid = false;
    int part = 0;
    uint64_t edits = 0;  // the engine's edit count then: the part's voice is unchanged while it holds
    LevelInputs in;
    int amp = 0;
    std::array<uint8_t, 4> levels{};
  };
  LastLevels mLastLevels{};
  // The same for each slot's key code: a part's own LFO restarted by a
  // note-on pitches every started voice of the part again, mostly to where
  // it was. The inputs are everything the pitch is worked out from (the
  // voice's bend range, breath bias and transpose among them), so the key
  // code is theirs whatever part they come from; the doubles are compared
  // bit for bit.
  struct PitchInputs {
    double notePitch = 0.0;
    double masterTune = 0.0;
    double bend = 0.0;
    double breath = 0.0;
    int noteShift = 0;
    int detune = 0;
    int bendRange = 0;
    int breathBias = 0;
    int transpose = 0;
    int lfoOffset = 0;
    bool operator==(const PitchInputs& other) const;
  };
  struct SlotPitch {
    bool valid = false;
    PitchInputs in;
    KeyCode keyCode{};
  };
  std::array<SlotPitch, kSlotCount> mSlotPitches{};
  // The key code worked out last, for any slot: the parts that take a note
  // mostly pitch it from the same inputs.
  SlotPitch mLastPitch{};
  VoiceStartPlan mStartPlan{};
  // The depths each chip LFO's register got last and what they came from:
  // every retriggered note of a part on a chip LFO sets them again.
  struct SharedLfoDepths {
    bool valid = false;
    uint64_t edits = 0;  // the source part's voice and controllers are unchanged while it holds
    int source = -1;
    int scale = 0;
    LfoDepths depths{0, 0, 0};
  };
  std::array<SharedLfoDepths, 2> mSharedLfoDepths{};
  // The same for the offsets of each part's own LFO, worked out again after
  // every piece and at every note of the part, mostly from what they were
  // last worked out from: its positions, depth scale, controllers and voice
  // (the doubles compared bit for bit).
  struct OwnLfoInputs {
    uint8_t amPosition = 0;
    uint8_t pmPosition = 0;
    int depthScale = 0;
    double modWheel = 0.0;
    double foot = 0.0;
    double breath = 0.0;
    VoiceParams voice;
    uint64_t edits = 0;  // the engine's edit count when stored or last matched
    // editStamp: mEditStamp.
    bool Matches(const SoftwareLfo& lfo, int scale, const PartState& state, uint64_t editStamp) const;
  };
  struct OwnLfoOffsets {
    bool valid = false;
    OwnLfoInputs in;
    int pitch = 0;
    int amp = 0;
  };
  std::array<OwnLfoOffsets, kPartCount> mOwnLfoOffsets{};
  // What each part's own LFO offsets were last applied from after a piece:
  // with the same positions and depth scale and no edit since, they still
  // hold (nothing else moves those, or the offsets applied, without an edit
  // but a note-on, which applies them itself).
  struct OwnLfoApplied {
    uint8_t amPosition = 0;
    uint8_t pmPosition = 0;
    int depthScale = -1;
    uint64_t edits = 0;
    friend bool operator==(const OwnLfoApplied&, const OwnLfoApplied&) = default;
  };
  std::array<OwnLfoApplied, kPartCount> mOwnLfoApplied{};
  int32_t mPitchBendReceive = 1;
};

}  // namespace tarn
