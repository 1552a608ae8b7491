/*
 * Keeps the editor's remembered size. Load seeds it from the per-user window-state file, using
 * defaults when there is no file and refusing a malformed one. HoldToScreen shrinks it to the
 * screen. NoteEditorSize records a new size as pending, and Save writes that size once a short
 * delay has passed. StartSizeWatch and Track poll the client size for a limited time, and Finish
 * notes a final size and saves at once. A refused file is moved aside before the first write
 * replaces it. The free functions clamp sizes and convert between logical and physical pixels.
 */
#include "editor/bridge/EditorWindowState.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "core/base/SteadyClock.h"
#include "editor/bridge/FileWriters.h"

namespace tarn::editor {

namespace {

// A resize waits 400 ms, so a drag is written once after it settles. A failed write is retried
// after one second, and a size watch lasts one second.
constexpr int64_t kSaveDelayMs = 400;
constexpr int64_t kRetryDelayMs = 1000;
constexpr int64_t kSizeWatchMs = 1000;

}  // namespace

// Clamps both sides in place to the editor's limits and returns true only when neither side had to
// change. For example, a width above kMaxEditorSize becomes kMaxEditorSize and the call returns
// false.
bool ConstrainEditorResize(int& width, int& height) {
  const int w = std::clamp(width, kMinEditorWidth, kMaxEditorSize);
  const int h = std::clamp(height, kMinEditorHeight, kMaxEditorSize);
  const bool unchanged = w == width && h == height;
  width = w;
  height = h;
  return unchanged;
}

// Rounds to the nearest pixel by adding 0.5 before truncating. For example, 801 logical at scale
// 1.25 gives 1001.25 + 0.5, which becomes 1001.
int ToPhysical(int logical, float scale) { return static_cast<int>(static_cast<float>(logical) * scale + 0.5f); }

// Truncates rather than rounds, so 1001 physical at scale 1.25 gives 800. A zero, negative or NaN
// scale returns the physical value unchanged.
int ToLogical(int physical, float scale) {
  if (!(scale > 0.0f)) return physical;
  return static_cast<int>(static_cast<float>(physical) / scale);
}

// Takes the smaller of the wanted size and the room converted to logical pixels, but never goes
// below the editor minimum. On a very small screen the result can therefore still exceed the room.
platform::PixelSize FitToScreen(platform::PixelSize logical, platform::PixelSize room, float scale) {
  return {std::max(kMinEditorWidth, std::min(logical.width, ToLogical(room.width, scale))),
          std::max(kMinEditorHeight, std::min(logical.height, ToLogical(room.height, scale)))};
}

EditorWindowState::EditorWindowState(std::filesystem::path appDataFolder, Clock now)
    : mFolder(std::move(appDataFolder)), mNow(std::move(now)) {}

// An injected clock, when one is given, replaces the steady clock.
int64_t EditorWindowState::Now() const { return mNow ? mNow() : SteadyNowMs(); }

void EditorWindowState::Load() {
  const std::filesystem::path path = Path();
  std::error_code ec;
  // A missing file is not refused: the default size is used and nothing is set aside.
  if (!std::filesystem::exists(path, ec)) {
    mSaved = {kDefaultEditorWidth, kDefaultEditorHeight};
    Log("WindowState: %s not found, using default editor size", PathToUtf8(path).c_str());
    return;
  }
  nlohmann::json value;
  std::string error;
  // The file holds two numbers; anything much larger is not ours.
  constexpr std::size_t kMaxFileBytes = 64 * 1024;
  // When the read succeeds but the content is not an object, error stays empty, so the refusal
  // names the path instead.
  if (!ReadJsonFile(path, value, error, kMaxFileBytes) || !value.is_object()) {
    Log("WindowState: load failed/invalid (%s)", error.c_str());
    Refuse(error.empty() ? PathToUtf8(path) + " is not a JSON object" : error);
    return;
  }
  int64_t width = 0;
  int64_t height = 0;
  const nlohmann::json* w = FindJsonMember(value, "editorWidth");
  const nlohmann::json* h = FindJsonMember(value, "editorHeight");
  // Any integer is taken and clamped; a number with a fraction is refused.
  constexpr int64_t kLow = std::numeric_limits<int64_t>::min();
  constexpr int64_t kHigh = std::numeric_limits<int64_t>::max();
  // The full int64 range lets any integer through, so an out-of-range size is clamped below rather
  // than refused.
  if (w == nullptr || h == nullptr || !JsonIntegerInRange(*w, kLow, kHigh, width) ||
      !JsonIntegerInRange(*h, kLow, kHigh, height)) {
    Log("WindowState: missing/invalid size keys, using default");
    Refuse(PathToUtf8(path) + " holds no valid editor size");
    return;
  }
  // Clamping in int64 before narrowing keeps a value beyond the int range from wrapping.
  int cw = static_cast<int>(std::clamp<int64_t>(width, kMinEditorWidth, kMaxEditorSize));
  int ch = static_cast<int>(std::clamp<int64_t>(height, kMinEditorHeight, kMaxEditorSize));
  mSaved = {cw, ch};
  mEditorSize = {cw, ch};
  mSeededFromFile = true;
  Log("WindowState: seeded new-instance editor size %dx%d", cw, ch);
}

void EditorWindowState::HoldToScreen(platform::PixelSize room, float scale) {
  // The default size is refitted on every call, even when the editor size already fits.
  mDefaultSize = FitToScreen({kDefaultEditorWidth, kDefaultEditorHeight}, room, scale);
  const platform::PixelSize held = FitToScreen(mEditorSize, room, scale);
  if (held == mEditorSize) return;
  Log("WindowState: the editor size %dx%d does not fit the screen (%dx%d phys, scale %.2f), holding it to %dx%d",
      mEditorSize.width, mEditorSize.height, room.width, room.height, static_cast<double>(scale), held.width,
      held.height);
  // When no write is pending, mSaved follows the held size. The file then keeps the larger size,
  // and a later report of the held size does not cause a write.
  if (!mDirty && mSaved == mEditorSize) mSaved = held;
  mEditorSize = held;
}

// The file stays the user's: it is moved aside before a new one is written.
void EditorWindowState::Refuse(std::string why) { mRefused.emplace(Path(), std::move(why)); }

void EditorWindowState::NoteEditorSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  const platform::PixelSize size{width, height};
  // While a write is pending, the new size is compared with the pending one; otherwise it is
  // compared with the saved one. Repeated reports of the same size therefore do not push the save
  // back, but any different size restarts the delay.
  if (size == (mDirty ? mPending : mSaved)) return;
  mPending = size;
  mDirty = true;
  mSaveAt = Now() + kSaveDelayMs;
}

void EditorWindowState::StartSizeWatch(const std::optional<platform::PixelSize>& logicalClientSize) {
  mSizeWatchUntil = Now() + kSizeWatchMs;
  Track(logicalClientSize);
}

void EditorWindowState::Track(const std::optional<platform::PixelSize>& logicalClientSize) {
  // A value of zero means no watch is running. An expired watch is switched off on the first Track
  // after it ends, and that call's size is not noted.
  if (mSizeWatchUntil == 0) return;
  if (mSizeWatchUntil < Now()) {
    mSizeWatchUntil = 0;
    return;
  }
  if (!logicalClientSize) return;
  NoteEditorSize(logicalClientSize->width, logicalClientSize->height);
}

void EditorWindowState::Save(bool force) {
  if (!mDirty) return;
  if (!force && Now() < mSaveAt) return;
  if (mPending == mSaved) {
    mDirty = false;
    return;
  }
  const std::filesystem::path path = Path();
  // When the refused file cannot be set aside, the user's file is not overwritten; the size counts
  // as saved in memory only.
  if (!SetAsideBeforeWriting(mRefused, "WindowState: ")) {
    // Kept in memory for the next editor of this run.
    mDirty = false;
    mSaved = mPending;
    return;
  }
  const nlohmann::json state{{"editorWidth", mPending.width}, {"editorHeight", mPending.height}};
  std::string error;
  if (WriteJsonDocument(path, state, error)) {
    mDirty = false;
    mSaved = mPending;
    Log("WindowState: saved editor size %dx%d to %s", mPending.width, mPending.height, PathToUtf8(path).c_str());
  } else {
    Log("WindowState: save failed (%s)", error.c_str());
    // The size stays dirty, so the next Save retries the write after a second; a forced Save skips
    // that wait.
    mSaveAt = Now() + kRetryDelayMs;
  }
}

void EditorWindowState::Finish(const std::optional<platform::PixelSize>& finalSize) {
  // The final size is noted before the forced save, so the last step of a resize is not lost. The
  // watch is stopped in every case.
  if (mDirty || WatchRunning()) {
    if (finalSize) NoteEditorSize(finalSize->width, finalSize->height);
    Save(true);
  }
  StopSizeWatch();
}

}  // namespace tarn::editor
