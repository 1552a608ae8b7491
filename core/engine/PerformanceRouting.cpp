// The MIDI side of the Performance engine: which parts take a message, how a
// note finds its parts and voice slots (poly and mono parts, alternate
// assign mode), how voices start and release, and how controllers and pitch
// bend reach the parts.

#include <algorithm>
#include <bit>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/VoiceFields.h"

namespace tarn {

using namespace voice_row;
// ---------------------------------------------------------------------------
// Acceptance

bool PerformanceEngine::PartIsMono(int part) const { return CommonValue(P(part).voice, kPolyMono) != 0; }

// In the normal assign mode each part answers to its own receive channel. In alternate assign mode
// every part that owns slots answers to part 0's receive channel instead. AllNotesOffController
// uses this test.
bool PerformanceEngine::PartAcceptsChannel(int part, int channel) const {
  if (mCommon.assignMode == 0) return PartReceivesChannel(part, channel);
  return PartOwnsSlots(part) && PartReceivesChannel(0, channel);
}

// Returns false for a channel outside 0..15, a selector of 0 or an inactive part; when the engine
// is not multi-timbral, any remaining part takes the controller. Otherwise a part takes its own
// channel (or omni), and with a selector of 2 or more also the channel selector - 2. A selector of
// 5, for example, lets channel 3 reach every active part as well.
bool PerformanceEngine::PartAcceptsController(int part, int channel, int selector) const {
  if (channel < 0 || channel > 15 || selector == 0 || !PartActive(part)) return false;
  if (!mMultiTimbral) return true;
  const int receive = CommonPart(part).receiveChannel;
  const bool own = receive == kOmniReceiveChannel || receive == channel;
  if (selector == 1) return own;
  return own || channel == selector - 2;
}

// In alternate assign mode the per-part receive channels are not consulted: every part that owns
// slots takes any channel 0..15, provided the selector is non-zero.
bool PerformanceEngine::PartTakesController(int part, int channel, int selector) const {
  if (mCommon.assignMode != 0) return selector != 0 && channel >= 0 && channel <= 15 && PartOwnsSlots(part);
  return PartAcceptsController(part, channel, selector);
}

// Bit p of the result is set for each part that receives the channel and whose note range holds
// the note; an empty result means no part plays it.
uint8_t PerformanceEngine::PartMaskForNote(int channel, int note) const {
  uint8_t mask = 0;
  for (int p = 0; p < kPartCount; ++p) {
    if (PartReceivesChannel(p, channel) && NoteInPartRange(p, note)) mask |= static_cast<uint8_t>(1u << p);
  }
  return mask;
}

// A mono part plays on the lowest-numbered slot of its mask. A result of -1 means the part owns no
// slot, and the mono note paths then do nothing.
int PerformanceEngine::FirstPartSlot(int part) const {
  const uint32_t mask = PartMask(part);
  for (int s = 0; s < kSlotCount; ++s) {
    if ((mask & (1u << s)) != 0) return s;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Messages

bool PerformanceEngine::HandleMidi(uint8_t status, uint8_t data1, uint8_t data2) {
  // Refuses status bytes below 0x80, system messages (0xF0 and up) and data bytes with the top bit
  // set. The result says whether the message was recognised. Polyphonic key pressure and program
  // change fall to the default and return false, while channel pressure drives breath just like
  // controller 2.
  if (status < 0x80 || status > 0xEF || data1 > 127 || data2 > 127) return false;
  const int channel = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: NoteOff(channel, data1); return true;
    case 0x90: NoteOn(channel, data1, data2); return true;
    case 0xD0: SetBreath(channel, data1); return true;
    // The 14-bit bend value takes data1 as its low seven bits, so LSB 0 with MSB 64 gives 8192,
    // the centre.
    case 0xE0: SetPitchBend(channel, data1 | data2 << 7); return true;
    case 0xB0:
      switch (data1) {
        case 1: SetModWheel(channel, data2); return true;
        case 2: SetBreath(channel, data2); return true;
        case 4: SetFoot(channel, data2); return true;
        case 7: SetVolumeController(channel, data2); return true;
        case 10: SetOutputAssignController(channel, data2); return true;
        case 64: SetSustain(channel, data2); return true;
        case 65: SetPortamentoSwitch(channel, data2); return true;
        case 123: AllNotesOffController(channel); return true;
        // These controllers are acknowledged with true but change nothing.
        case 5:
        case 124:
        case 126:
        case 127: return true;
        default: return false;
      }
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Notes

uint8_t PerformanceEngine::NoteOn(int channel, int note, int velocity) {
  // Echoes are scheduled only for a note that some part actually started, and only while effect
  // select is 1. The returned mask has bit p set for each part that sounded.
  const uint8_t mask = NoteOnParts(channel, note, velocity);
  if (mask != 0 && mCommon.effectSelect == 1) ScheduleEchoes(mask, note, velocity);
  return mask;
}

uint8_t PerformanceEngine::NoteOnParts(int channel, int note, int velocity) {
  // Velocities outside 0..127 are dropped. Velocity 0 is treated as a note-off, following the MIDI
  // convention, and goes through NoteOff.
  if (velocity > 127 || velocity < 0) return 0;
  if (velocity == 0) {
    NoteOff(channel, note);
    return 0;
  }
  // Effect select 3 hands the note to ChordNoteOn, bypassing both assign modes.
  if (mCommon.effectSelect == 3) return ChordNoteOn(channel, note, velocity);
  if (mCommon.assignMode != 0) {
    // Successive notes visit the allotted slots in order; each sounds on the
    // part that owns the visited slot.
    if (!NoteInPartRange(0, note) || !PartReceivesChannel(0, channel) || mAllotment.slotCount <= 0) return 0;
    // The position advances even when the note then fails to sound for lack of an owner or a slot.
    // With three allotted slots the positions run 0, 1, 2, 0, and so on.
    const int position = mAlternateNext;
    mAlternateNext = (position + 1) % mAllotment.slotCount;
    const int part = mAllotment.slotOwner[static_cast<std::size_t>(position)];
    if (part < 0) return 0;
    // While mLevelsFollow is set, StartVoice only collects the started slot in mFollowedSlots
    // instead of updating its levels. The set starts empty for each note-on, and the flag is
    // cleared right after the voice start, before any early return.
    mLevelsFollow = true;
    mFollowedSlots = 0;
    const int slot = PartIsMono(part) ? MonoNoteOn(part, note, velocity, -1) : PolyNoteOnPart(part, note, velocity);
    mLevelsFollow = false;
    if (slot < 0) return 0;
    const uint8_t mask = static_cast<uint8_t>(1u << part);
    RecordHeldNote(mask, note, velocity);
    return mask;
  }
  uint8_t mask = 0;
  // In the normal mode every part whose channel and range match gets its own voice of the note, so
  // one key can sound on several parts.
  const uint8_t candidates = PartMaskForNote(channel, note);
  mLevelsFollow = true;
  mFollowedSlots = 0;
  for (int p = 0; p < kPartCount; ++p) {
    if ((candidates & (1u << p)) == 0) continue;
    int slot = -1;
    if (PartIsMono(p)) {
      slot = MonoNoteOn(p, note, velocity, -1);
    } else if (note >= 0 && note <= 127) {
      // The slot search is limited to the part's own slots. It prefers the oldest free slot and
      // otherwise steals the oldest busy one.
      slot = SingleEngine::PickVoiceSlot(mSlots, PartMask(p));
      if (slot >= 0) StartVoice(p, slot, note, velocity, true);
    }
    if (slot >= 0) mask |= static_cast<uint8_t>(1u << p);
  }
  mLevelsFollow = false;
  RecordHeldNote(mask, note, velocity);
  return mask;
}

int PerformanceEngine::PolyNoteOnPart(int part, int note, int velocity) {
  // Returns -1 for an invalid part, note or velocity, for a mono part, or when the part owns no
  // slot; otherwise it returns the started slot.
  if (part < 0 || part >= kPartCount || note < 0 || note > 127 || velocity < 1 || PartIsMono(part)) return -1;
  const int slot = SingleEngine::PickVoiceSlot(mSlots, PartMask(part));
  if (slot < 0) return -1;
  StartVoice(part, slot, note, velocity, true);
  return slot;
}

// Keeps the part's held notes ordered in the playing direction, with the last entry sounding. The
// second note fixes the direction: ascending if it is above the first. Equal notes go after the
// existing ones. Example, ascending [60, 64]: 67 gives [60, 64, 67] and 67 sounds, while 62 gives
// [60, 62, 64] and 64 keeps sounding. Returns whether the list was empty before.
bool PerformanceEngine::InsertMonoNote(int part, int note, int key) {
  PartState& state = P(part);
  const bool wasEmpty = state.monoCount == 0;
  if (state.monoCount == 1) state.monoAscending = state.monoNotes[0] < note;
  int i = 0;
  while (i < state.monoCount) {
    const int e = state.monoNotes[static_cast<std::size_t>(i)];
    if (state.monoAscending ? e <= note : e >= note) {
      ++i;
    } else {
      break;
    }
  }
  // A full list drops its first entry, the one farthest from the sounding end, to make room. A
  // note that would sort before every entry is then not stored at all.
  if (state.monoCount == PartState::kMonoCapacity && i > 0) {
    state.EraseMonoEntry(0);
    --i;
  }
  if (state.monoCount < PartState::kMonoCapacity) {
    for (int j = state.monoCount; j > i; --j) {
      state.monoNotes[static_cast<std::size_t>(j)] = state.monoNotes[static_cast<std::size_t>(j - 1)];
      state.monoKeys[static_cast<std::size_t>(j)] = state.monoKeys[static_cast<std::size_t>(j - 1)];
    }
    state.monoNotes[static_cast<std::size_t>(i)] = note;
    // A negative key stores the note itself as the key. SetSustain looks for kReleasedUnderPedal
    // among these keys.
    state.monoKeys[static_cast<std::size_t>(i)] = key < 0 ? note : key;
    ++state.monoCount;
  }
  return wasEmpty;
}

// Returns -1 on invalid input, for a poly part, or for a part without slots. Only the first note
// of an empty list retriggers and uses its own velocity. Later notes move legato on the same slot,
// at the velocity already sounding, to whichever note is now last in the list.
int PerformanceEngine::MonoNoteOn(int part, int note, int velocity, int key) {
  if (part < 0 || part >= kPartCount || note < 0 || note > 127 || velocity < 1 || !PartIsMono(part)) return -1;
  const int slot = FirstPartSlot(part);
  if (slot < 0) return -1;
  const bool wasEmpty = InsertMonoNote(part, note, key);
  const PartState& state = P(part);
  const int v = wasEmpty ? velocity : S(slot).velocity;
  StartVoice(part, slot, state.monoNotes[static_cast<std::size_t>(state.monoCount - 1)], v, wasEmpty);
  return slot;
}

// Gathers per part which parts use their own LFO, which use the vibrato LFO, which shared LFO each
// one follows, and which parts have a key-synced triangle LFO. StartVoice then reads all of this
// from one cached plan.
const PerformanceEngine::VoiceStartPlan& PerformanceEngine::RefreshStartPlan() {
  VoiceStartPlan& plan = mStartPlan;
  plan.ownLfoParts = OwnLfoParts();
  plan.vibratoParts = VibratoLfoParts();
  // With effect select 2 and pan select 0, every part that owns slots also counts as a
  // triangle-LFO user.
  const bool panByLfo = mCommon.effectSelect == 2 && mEffectData.panSelect == 0;
  plan.syncedTriangleParts = 0;
  for (int q = 0; q < kPartCount; ++q) {
    plan.sharedLfo[static_cast<std::size_t>(q)] = static_cast<int8_t>(SharedLfoOfPart(q));
    const bool triangle = ((plan.vibratoParts >> q) & 1) != 0 || (panByLfo && PartOwnsSlots(q));
    if (triangle && CommonValue(P(q).voice, kLfoSync) != 0) plan.syncedTriangleParts |= static_cast<uint8_t>(1u << q);
  }
  // Inside an edit the parts may still change without the count moving.
  plan.valid = mEditDepth == 0;
  plan.edits = mEdits;
  return plan;
}

// With retrigger true the slot starts a new attack. With false the pitch changes legato: the key,
// the attenuation and the LFOs are kept, and the slot stays keyed on. Either way the slot's chord
// key and chord channel are cleared.
void PerformanceEngine::StartVoice(int part, int slot, int note, int velocity, bool retrigger) {
  PartState& state = P(part);
  VoiceSlot& s = S(slot);
  const std::size_t si = static_cast<std::size_t>(slot);
  mChordKey[si] = -1;
  mChordChannel[si] = -1;

  const bool mono = PartIsMono(part);
  const double target = PartNotePitch(part, note);
  // Mono parts in a non-zero portamento mode glide only on legato steps, while all other parts
  // glide whenever the part's portamento switch is on. Gliding also needs a portamento time above
  // 0.
  const bool glideOn = (mono && CommonValue(state.voice, kPortamentoMode) != 0) ? !retrigger : state.portamentoOn;
  double start = target;
  if (CommonValue(state.voice, kPortamentoTime) > 0 && glideOn) {
    // A mono slot that is still sounding glides on from its current pitch, possibly mid-glide;
    // otherwise the glide starts from the part's last target pitch.
    start = (mono && (s.keyDown || s.sustained)) ? s.currentPitch : state.lastPitch;
  }
  // A stolen slot is keyed off before the new attack.
  if (retrigger && (s.keyDown || s.sustained)) KeyOffSlot(slot);
  s.note = note;
  if (retrigger) {
    s.key = note;
    mSlotAttenuation[si] = -1;
  }
  s.keyDown = true;
  s.sustained = false;
  s.started = true;
  // Velocity is clamped to 1..127. The age rises with every start, so a lower age marks an older
  // voice for the slot search.
  s.velocity = std::clamp(velocity, 1, 127);
  s.age = ++mAgeCounter;
  s.currentPitch = start;
  s.targetPitch = target;
  state.lastPitch = target;
  state.lastNote = note;
  // What a note-on's held-note record or the part's own LFO below sets
  // again for every started voice of the part is left to them.
  const VoiceStartPlan& plan = StartPlan();
  const bool ownLfo = ((plan.ownLfoParts >> part) & 1) != 0;
  // On a retrigger of a part with its own LFO, ApplyOwnLfoOffsets below sets the pitch, so
  // UpdateSlotPitch is skipped here.
  const bool ownLfoPitches = retrigger && ownLfo;
  if (mLevelsFollow) {
    mFollowedSlots |= 1u << slot;
  } else {
    UpdatePartSlotLevels(part, slot);
  }
  if (!ownLfoPitches) UpdateSlotPitch(part, slot);
  if (!retrigger) return;  // legato: no key on, no LFO restart

  // LFO key sync.
  const int k = plan.sharedLfo[static_cast<std::size_t>(part)];
  // A negative index means the part follows no shared LFO.
  if (k >= 0) {
    const std::size_t ki = static_cast<std::size_t>(k);
    const VoiceParams& lfoVoice = mSharedLfoVoice[ki];
    // Key sync never restarts a sample-and-hold wave, and the delay restarts only when a delay is
    // set.
    if (CommonValue(lfoVoice, kLfoSync) != 0 && CommonValue(lfoVoice, kLfoWave) != kLfoWaveSampleAndHold) {
      mSharedLfo[ki].SyncRestart();
    }
    if (mSharedLfoDelay[ki].DelaySetting() != 0) mSharedLfoDelay[ki].Restart();
    UpdateSharedLfoDepths(k);
  }
  const std::size_t pi = static_cast<std::size_t>(part);
  if (ownLfo) {
    if (CommonValue(state.voice, kLfoSync) != 0 && CommonValue(state.voice, kLfoWave) != kLfoWaveSampleAndHold) {
      mOwnLfo[pi].SyncRestart();
    }
    if (mOwnLfoDelay[pi].DelaySetting() != 0) mOwnLfoDelay[pi].Restart();
    ApplyOwnLfoOffsets(part, true);
  }
  if (((plan.vibratoParts >> part) & 1) != 0 && mVibratoDelay[pi].DelaySetting() != 0) mVibratoDelay[pi].Restart();
  // Visits every part in the synced-triangle set, not only the part being started, and sets each
  // such vibrato LFO's phase to one step below 0x3FFF.
  for (uint32_t parts = plan.syncedTriangleParts; parts != 0; parts &= parts - 1) {
    VibratoLfo& lfo = mVibratoLfo[static_cast<std::size_t>(std::countr_zero(parts))];
    lfo.phase = static_cast<uint16_t>(0x3FFF - lfo.step);
  }
  // The key-on comes last, once the pitch and LFO state are in place.
  KeyOnSlot(part, slot);
}

void PerformanceEngine::KeyOnSlot(int part, int slot) {
  // Slots beyond the active chips, at eight channels per chip, are ignored. The four operator
  // enable flags choose which operators key on.
  if (slot < 0 || slot >= mChips.chipCount * 8) return;
  // The key-off still held back for the slot's last note comes first, so
  // that this note attacks anew.
  if (mMinimumKeyOn.Holding(slot)) KeyOffSlot(slot);
  const VoiceParams& voice = P(part).voice;
  mChips[ChipOf(slot)].KeyOn(ChannelOf(slot), OpValue(voice, 1, kOpEnable) != 0, OpValue(voice, 2, kOpEnable) != 0,
                             OpValue(voice, 3, kOpEnable) != 0, OpValue(voice, 4, kOpEnable) != 0);
  mMinimumKeyOn.KeyedOn(slot);
}

void PerformanceEngine::KeyOffSlot(int slot) {
  if (slot < 0 || slot >= mChips.chipCount * 8) return;
  mChips[ChipOf(slot)].KeyOff(ChannelOf(slot));
  mMinimumKeyOn.KeyedOff(slot);
}

void PerformanceEngine::LetGoSlot(int slot) {
  // While the minimum key-on tracker holds the slot back, no key-off is sent from here.
  if (slot < 0 || slot >= mChips.chipCount * 8 || mMinimumKeyOn.HoldsBack(slot)) return;
  KeyOffSlot(slot);
}

// A slot let go by its key: keyed off, or kept sounding under the pedal.
void PerformanceEngine::ReleaseSlot(int part, int slot) {
  VoiceSlot& s = S(slot);
  if (P(part).sustainPedal) {
    s.keyDown = false;
    s.sustained = true;
    return;
  }
  // Only a slot that is really let go loses its note. A sustained slot keeps its note, so the
  // pedal release can still find it.
  LetGoSlot(slot);
  s.keyDown = false;
  s.sustained = false;
  s.note = -1;
}

void PerformanceEngine::ReleasePolyNote(int part, int note) {
  // Releases every key-down slot of the part that plays the note, so duplicates of one note all
  // end together. The mask walk clears the lowest set bit on each step.
  for (uint32_t slots = PartMask(part); slots != 0; slots &= slots - 1) {
    const int s = std::countr_zero(slots);
    if (S(s).keyDown && S(s).note == note) ReleaseSlot(part, s);
  }
}

// A mono part's voice sits in its part mask, so the poly release covers it.
void PerformanceEngine::ReleaseMonoVoice(int part, int note) { ReleasePolyNote(part, note); }

// Removes the first matching held note. An emptied list releases the slot's sounding note.
// Removing the sounding (last) entry steps legato to the new last note at the old velocity.
// Removing any other entry changes nothing audible.
void PerformanceEngine::RemoveMonoNote(int part, int note) {
  const int slot = FirstPartSlot(part);
  if (slot < 0) return;
  PartState& state = P(part);
  int found = -1;
  for (int i = 0; i < state.monoCount; ++i) {
    if (state.monoNotes[static_cast<std::size_t>(i)] == note) {
      found = i;
      break;
    }
  }
  if (found < 0) return;
  const bool wasLast = found == state.monoCount - 1;
  state.EraseMonoEntry(found);
  if (state.monoCount == 0) {
    ReleaseMonoVoice(part, S(slot).note);
  } else if (wasLast) {
    StartVoice(part, slot, state.monoNotes[static_cast<std::size_t>(state.monoCount - 1)], S(slot).velocity, false);
  }
}

void PerformanceEngine::NoteOff(int channel, int note) {
  // Under effect select 3 the release goes through ReleasePartKey only.
  if (mCommon.effectSelect == 3) {
    ReleasePartKey(channel, note);
    return;
  }
  uint8_t mask = 0;
  // In alternate assign mode a note may have sounded on any part that owns slots, so all of them
  // are asked to release it, gated by part 0's channel and range.
  if (mCommon.assignMode != 0) {
    if (!PartReceivesChannel(0, channel) || !NoteInPartRange(0, note)) return;
    for (int p = 0; p < kPartCount; ++p) {
      if (PartOwnsSlots(p)) mask |= static_cast<uint8_t>(1u << p);
    }
  } else {
    mask = PartMaskForNote(channel, note);
  }
  // Echoes and held-note records are released before the voices.
  ReleaseEchoes(mask, note);
  ReleaseHeldNote(mask, note);
  for (int p = 0; p < kPartCount; ++p) {
    if ((mask & (1u << p)) == 0) continue;
    if (PartIsMono(p)) {
      RemoveMonoNote(p, note);
    } else {
      ReleasePolyNote(p, note);
    }
  }
}

// ---------------------------------------------------------------------------
// Controllers

void PerformanceEngine::SetModWheel(int channel, int value) {
  // Every controller change runs inside an EditScope. The mod wheel is stored as 0..1 without a
  // change test, and the LFO depths are always refreshed.
  const EditScope edit(*this);
  for (int p = 0; p < kPartCount; ++p) {
    if (PartTakesController(p, channel, mControlChangeReceive)) P(p).modWheel = value / 127.0;
  }
  UpdateAllLfoDepths();
}

void PerformanceEngine::SetBreath(int channel, int value) {
  const EditScope edit(*this);
  const double breath = value / 127.0;
  for (int p = 0; p < kPartCount; ++p) {
    // Unchanged values are skipped. Breath rewrites the levels of all the part's slots and the
    // pitch of the started ones.
    if (!PartTakesController(p, channel, mControlChangeReceive) || P(p).breath == breath) continue;
    P(p).breath = breath;
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      if ((mask & (1u << s)) == 0) continue;
      UpdatePartSlotLevels(p, s);
      if (S(s).started) UpdateSlotPitch(p, s);
    }
  }
  UpdateAllLfoDepths();
}

void PerformanceEngine::SetFoot(int channel, int value) {
  const EditScope edit(*this);
  const double foot = value / 127.0;
  for (int p = 0; p < kPartCount; ++p) {
    // Foot only touches the levels of the part's slots.
    if (!PartTakesController(p, channel, mControlChangeReceive) || P(p).foot == foot) continue;
    P(p).foot = foot;
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      if ((mask & (1u << s)) != 0) UpdatePartSlotLevels(p, s);
    }
  }
  UpdateAllLfoDepths();
}

void PerformanceEngine::SetVolumeController(int channel, int value) {
  const EditScope edit(*this);
  for (int p = 0; p < kPartCount; ++p) {
    if (!PartTakesController(p, channel, mControlChangeReceive)) continue;
    PartState& state = P(p);
    // A value equal to the one already overriding the part volume is skipped.
    if (value == state.ccVolume && state.volume == -1) continue;
    // The controller replaces the Performance's part volume until the next load.
    state.ccVolume = value;
    state.volume = -1;
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      if ((mask & (1u << s)) != 0) UpdatePartSlotLevels(p, s);
    }
  }
  // With effect select 2, all part levels are refreshed as well.
  if (mCommon.effectSelect == 2) UpdateAllPartLevels();
}

void PerformanceEngine::SetOutputAssignController(int channel, int value) {
  const EditScope edit(*this);
  // Ignored in alternate assign mode. Values 0..42 map to 1, 43..85 to 3 and 86..127 to 2, so 64
  // gives 3. Parts are chosen by PartAcceptsController.
  if (mCommon.assignMode != 0) return;
  const uint8_t assign = value <= 42 ? 1 : (value <= 85 ? 3 : 2);
  for (int p = 0; p < kPartCount; ++p) {
    if (!PartAcceptsController(p, channel, mControlChangeReceive)) continue;
    mOutputAssign[static_cast<std::size_t>(p)] = assign;
    UpdatePartOutput(p);
  }
  UpdateAllPartLevels();
}

void PerformanceEngine::SetSustain(int channel, int value) {
  const EditScope edit(*this);
  // Values 64..127 mean pedal down. Unlike the other controllers, sustain follows the receive
  // channels rather than mControlChangeReceive.
  const bool pedal = value > 63;
  for (int p = 0; p < kPartCount; ++p) {
    const bool takes = mCommon.assignMode == 0 ? PartReceivesChannel(p, channel)
                                               : PartOwnsSlots(p) && PartReceivesChannel(0, channel);
    PartState& state = P(p);
    if (!takes || state.sustainPedal == pedal) continue;
    state.sustainPedal = pedal;
    // Pedal down only sets the flag; ReleaseSlot then keeps let-go slots as sustained.
    if (pedal) continue;
    // Keys released under the pedal leave the mono list now.
    for (int i = state.monoCount - 1; i >= 0; --i) {
      // Walking backward means an erasure never shifts entries that are still unvisited.
      if (state.monoKeys[static_cast<std::size_t>(i)] != kReleasedUnderPedal) continue;
      state.EraseMonoEntry(i);
    }
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < kSlotCount; ++s) {
      if ((mask & (1u << s)) == 0 || !S(s).sustained) continue;
      // Each sustained slot is let go, subject to the minimum key-on hold, and freed.
      LetGoSlot(s);
      S(s).keyDown = false;
      S(s).sustained = false;
      S(s).note = -1;
    }
  }
}

void PerformanceEngine::SetPortamentoSwitch(int channel, int value) {
  const EditScope edit(*this);
  const bool on = value > 63;
  for (int p = 0; p < kPartCount; ++p) {
    PartState& state = P(p);
    if (!PartAcceptsController(p, channel, mControlChangeReceive) || state.portamentoOn == on) continue;
    state.portamentoOn = on;
    // Switching on affects only later notes. Switching off snaps every gliding slot to its target,
    // except in mono parts with a non-zero portamento mode, whose glide does not follow the
    // switch.
    if (on || (PartIsMono(p) && CommonValue(state.voice, kPortamentoMode) != 0)) continue;
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      VoiceSlot& slot = S(s);
      if ((mask & (1u << s)) == 0 || slot.note < 0 || slot.currentPitch == slot.targetPitch) continue;
      slot.currentPitch = slot.targetPitch;
      UpdateSlotPitch(p, s);
    }
  }
}

void PerformanceEngine::AllNotesOffController(int channel) {
  // Clears the part's held-note record, gives unreleased echoes the current time as their release,
  // empties the mono list and releases the key-down slots. Under a held pedal those slots become
  // sustained instead of ending.
  const EditScope edit(*this);
  for (int p = 0; p < kPartCount; ++p) {
    if (!PartAcceptsChannel(p, channel)) continue;
    HeldNotes& held = mHeldNotes[static_cast<std::size_t>(p)];
    held.held.fill(false);
    held.count = 0;
    for (auto& echo : mEchoes) {
      if (echo.active && echo.part == p && echo.release < 0) echo.release = static_cast<int64_t>(mNow);
    }
    PartState& state = P(p);
    state.monoCount = 0;
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < kSlotCount; ++s) {
      if ((mask & (1u << s)) == 0 || !S(s).keyDown) continue;
      ReleaseSlot(p, s);
    }
  }
}

void PerformanceEngine::SetPitchBend(int channel, int value) {
  const EditScope edit(*this);
  // Only the most significant data byte counts.
  const double bend = ((value >> 7) - 64) / 64.0;
  for (int p = 0; p < kPartCount; ++p) {
    PartState& state = P(p);
    // Pitch bend uses its own selector, mPitchBendReceive, and only started slots are re-pitched.
    if (!PartTakesController(p, channel, mPitchBendReceive) || state.pitchBend == bend) continue;
    state.pitchBend = bend;
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      if ((mask & (1u << s)) != 0 && S(s).started) UpdateSlotPitch(p, s);
    }
  }
}

}  // namespace tarn
