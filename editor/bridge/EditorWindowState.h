#pragma once
// The editor's size in logical pixels and its memory across runs
// ("window-state.json" in the application-data folder, shared by every
// build). Sizes the user gives (window resizes, the page's resize grip)
// are noted, and written 400 ms after the last change at the end of an
// idle tick; a failed write is tried again every second while the size
// stays pending. UI thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/base/FileAside.h"
#include "platform/NativeWindow.h"

namespace tarn::editor {

inline constexpr int kDefaultEditorWidth = 1420;
inline constexpr int kDefaultEditorHeight = 900;
inline constexpr int kMinEditorWidth = 1020;
inline constexpr int kMinEditorHeight = 620;
inline constexpr int kMaxEditorSize = 100000;

// Clamps to 1020..100000 x 620..100000; false when either changed.
bool ConstrainEditorResize(int& width, int& height);
// Logical to physical pixels at scale s: (int)(l x s + 0.5) in single precision.
int ToPhysical(int logical, float scale);
// Physical to logical: truncated.
int ToLogical(int physical, float scale);
// A first size that the screen cannot show whole (kept from a larger
// screen, or written by hand) is opened within room, the physical client
// area the screen has at scale, though never below the minimum size.
platform::PixelSize FitToScreen(platform::PixelSize logical, platform::PixelSize room, float scale);

class EditorWindowState {
 public:
  using Clock = std::function<int64_t()>;
  // now defaults to the steady clock in milliseconds.
  explicit EditorWindowState(std::filesystem::path appDataFolder, Clock now = {});

  std::filesystem::path Path() const { return mFolder / "window-state.json"; }

  // Once at construction: seeds the editor size and the saved size from
  // the file (clamped); a missing, unreadable or invalid file leaves the
  // default 1420 x 900, and one that exists is set aside (Refused()).
  void Load();
  // Before any host or window sees the editor's size: held to room, the
  // physical client area the screen has at scale (FitToScreen). A size
  // read from the file and held so counts as the saved one: the file is
  // not written merely because this screen is smaller.
  void HoldToScreen(platform::PixelSize room, float scale);

  // A logical size the user gave; waits 400 ms for the next.
  void NoteEditorSize(int width, int height);
  // After a page-requested resize: for a second, the idle handler follows
  // the window's size (Track).
  void StartSizeWatch(const std::optional<platform::PixelSize>& logicalClientSize);
  // The idle handler, each tick: the window's logical client size while
  // the watch runs (nothing when there is no window or size).
  void Track(const std::optional<platform::PixelSize>& logicalClientSize);
  bool WatchRunning() const { return mSizeWatchUntil != 0; }
  void StopSizeWatch() { mSizeWatchUntil = 0; }
  // The idle handler, each tick (force false), and the editor's closing
  // (force true): writes the pending size when due.
  void Save(bool force);
  // The editor closes: when a save is pending or the watch runs, the
  // window's final size (when it could be read) is noted and the save
  // forced; then the watch stops.
  void Finish(const std::optional<platform::PixelSize>& finalSize);

  // The framework's editor size: the size the next editor opens with.
  platform::PixelSize EditorSize() const { return mEditorSize; }
  // The default size as HoldToScreen held it (1420 x 900 where the screen
  // shows it whole, or is not known): what an editor without a size of its
  // own opens with.
  platform::PixelSize DefaultSize() const { return mDefaultSize; }
  void SetEditorSize(platform::PixelSize size) { mEditorSize = size; }
  platform::PixelSize SavedSize() const { return mSaved; }
  // Load found a valid size in the file (the plug-ins restore it).
  bool SeededFromFile() const { return mSeededFromFile; }
  bool Dirty() const { return mDirty; }
  platform::PixelSize PendingSize() const { return mPending; }
  const std::optional<RefusedFile>& Refused() const { return mRefused; }

 private:
  int64_t Now() const;
  void Refuse(std::string why);

  std::filesystem::path mFolder;
  Clock mNow;
  platform::PixelSize mEditorSize{kDefaultEditorWidth, kDefaultEditorHeight};
  platform::PixelSize mDefaultSize{kDefaultEditorWidth, kDefaultEditorHeight};
  platform::PixelSize mPending;
  platform::PixelSize mSaved;
  bool mDirty = false;
  bool mSeededFromFile = false;
  int64_t mSaveAt = 0;
  int64_t mSizeWatchUntil = 0;
  std::optional<RefusedFile> mRefused;
};

}  // namespace tarn::editor
