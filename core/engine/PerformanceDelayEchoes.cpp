// The TX81Z's delay effect, played by the tone generator: every note-on
// schedules an echo entry that replays the note at a fixed tick interval,
// quieter each time and shifted in pitch, until it falls below hearing; the
// note-off releases the echoes at the same intervals.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/PerformanceTables.h"

namespace tarn {
namespace {

constexpr int kMaxEchoesPerNote = 64;
constexpr int kSilentEchoAttenuation = 119;

// The played velocity whose attenuation is nearest (the higher wins a tie).
int EchoVelocityFor(int attenuation) {
  int best = 127;
  int bestDistance = std::abs((EchoVelocityTable[126] >> 7) - attenuation);
  for (int v = 126; v >= 1; --v) {
    const int distance = std::abs((EchoVelocityTable[static_cast<std::size_t>(v - 1)] >> 7) - attenuation);
    if (distance < bestDistance) {
      best = v;
      bestDistance = distance;
    }
  }
  return best;
}

int FoldNoteIntoChipRange(int note) {
  while (note > 108) note -= 12;
  while (note < 13) note += 12;
  return note;
}

}  // namespace

void PerformanceEngine::ScheduleEchoes(uint8_t mask, int note, int velocity) {
  for (int p = 0; p < kPartCount; ++p) {
    if ((mask & (1u << p)) == 0) continue;
    auto free = std::find_if(mEchoes.begin(), mEchoes.end(), [](const DelayEcho& e) { return !e.active; });
    if (free == mEchoes.end()) return;  // a full table drops the rest
    *free = DelayEcho{true, false, p, note, velocity, static_cast<int64_t>(mNow), -1, 0, 0};
    mEchoesMayBeActive = true;
  }
}

void PerformanceEngine::ReleaseEchoes(uint8_t mask, int note) {
  if (!mEchoesMayBeActive) return;
  for (auto& echo : mEchoes) {
    if (echo.active && echo.release < 0 && echo.note == note && (mask & (1u << echo.part)) != 0) {
      echo.release = static_cast<int64_t>(mNow);
    }
  }
}

void PerformanceEngine::ClearPartEchoes(int part) {
  for (auto& echo : mEchoes) {
    if (echo.active && echo.part == part) echo = DelayEcho{};
  }
}

// Chip samples from a note's start (or release) to its echo k (1, 2, ...).
int64_t PerformanceEngine::EchoOffset(int k) const {
  const int d = mEffectData.delayTime;
  // Nearest sample, halves away from zero (the value is never negative).
  return static_cast<int64_t>(static_cast<double>((d + 1) * (k - 1) + d) * mTickPeriod + 0.5);
}

int PerformanceEngine::EchoNote(int note, int k) const {
  return FoldNoteIntoChipRange(note + (mEffectData.delayPitchShift - 24) * k);
}

bool PerformanceEngine::NextEchoTime(int64_t& time) const {
  bool any = false;
  if (!mEchoesMayBeActive) return any;
  for (const auto& echo : mEchoes) {
    if (!echo.active) continue;
    if (!echo.done && echo.echoCount < kMaxEchoesPerNote) {
      const int64_t on = echo.start + EchoOffset(echo.echoCount + 1);
      time = any ? std::min(time, on) : on;
      any = true;
    }
    if (echo.release >= 0 && echo.offCount < echo.echoCount) {
      const int64_t off = echo.release + EchoOffset(echo.offCount + 1);
      time = any ? std::min(time, off) : off;
      any = true;
    }
  }
  return any;
}

void PerformanceEngine::PlayEchoNote(int part, int note, int velocity, int attenuation) {
  int slot = -1;
  bool setsLevel = true;
  if (PartIsMono(part)) {
    slot = FirstPartSlot(part);
    if (slot < 0) return;
    const bool wasEmpty = InsertMonoNote(part, note, note);
    const PartState& state = P(part);
    const int v = wasEmpty ? velocity : S(slot).velocity;
    StartVoice(part, slot, state.monoNotes[static_cast<std::size_t>(state.monoCount - 1)], v, wasEmpty);
    setsLevel = wasEmpty;
  } else {
    slot = SingleEngine::PickVoiceSlot(mSlots, PartMask(part));
    if (slot < 0) return;
    StartVoice(part, slot, note, velocity, true);
  }
  if (!setsLevel) return;
  // The echo's attenuation stands in for the velocity curve of this voice.
  mSlotAttenuation[static_cast<std::size_t>(slot)] = attenuation;
  if (S(slot).started) UpdatePartSlotLevels(part, slot);
}

void PerformanceEngine::ReleaseEchoNote(int part, int note) {
  if (PartIsMono(part)) {
    RemoveMonoNote(part, note);
  } else {
    ReleasePolyNote(part, note);
  }
}

void PerformanceEngine::ProcessDelayEchoes() {
  if (!mEchoesMayBeActive) return;
  const int64_t now = static_cast<int64_t>(mNow);
  bool anyActive = false;
  for (auto& echo : mEchoes) {
    if (!echo.active) continue;
    while (!echo.done && echo.echoCount < kMaxEchoesPerNote && echo.start + EchoOffset(echo.echoCount + 1) <= now) {
      const int k = echo.echoCount + 1;
      const int velocity = std::clamp(echo.velocity, 1, 127);
      const int level = EchoLevelTable[static_cast<std::size_t>(std::min<int>(mEffectData.delayLevel, 99))];
      const int feedback = EchoFeedbackTable[static_cast<std::size_t>(std::min<int>(mEffectData.delayFeedback, 7))];
      const int attenuation =
          std::min(((level + EchoVelocityTable[static_cast<std::size_t>(velocity - 1)]) >> 7) + feedback * echo.echoCount,
                   32767);
      if (attenuation > kSilentEchoAttenuation) {
        echo.done = true;
        break;
      }
      PlayEchoNote(echo.part, EchoNote(echo.note, k), EchoVelocityFor(attenuation), attenuation);
      echo.echoCount = k;
    }
    if (echo.release >= 0) {
      while (echo.offCount < echo.echoCount && echo.release + EchoOffset(echo.offCount + 1) <= now) {
        ReleaseEchoNote(echo.part, EchoNote(echo.note, echo.offCount + 1));
        ++echo.offCount;
      }
    }
    if (echo.done && echo.release >= 0 && echo.offCount >= echo.echoCount) echo = DelayEcho{};
    anyActive = anyActive || echo.active;
  }
  // Playing an echo note schedules none, so an empty table stays empty.
  mEchoesMayBeActive = anyActive;
}

}  // namespace tarn
