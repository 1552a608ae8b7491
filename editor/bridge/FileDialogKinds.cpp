/*
 * Maps a dialog kind number to a row of a fixed table and builds the platform dialog requests from
 * it. Every public query goes through FindKind, so any kind outside the table falls back the same
 * way: every file offered, no default extension, the kUnlessOwn rule. ShowFileDialog fills one
 * request from DialogFilters, DialogDefaultExtension, DialogSaveExtension and
 * DefaultDialogFileName, then hands it to the open or the save dialog.
 */
#include "editor/bridge/FileDialogKinds.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarn::editor {

namespace {

// One dialog kind; its position in Kinds() is the kind number.
struct KindRow {
  const char* label;
  std::vector<std::string> patterns;
  bool allFiles;  // "All Files (*.*)" as the second entry
  // Without the dot; used both as the dialog's default extension and as the suffix
  // DefaultDialogFileName appends.
  const char* extension;
  // A MIDI map saved under a name with another extension keeps it.
  platform::SaveExtension saveExtension = platform::SaveExtension::kUnlessOwn;
};

const platform::FileFilter kAllFiles{"All Files (*.*)", {"*.*"}};

// Built once, on the first call; the row order must match the numbering in the header, from 0
// Performance to 8 program-change table.
const std::array<KindRow, 9>& Kinds() {
  static const std::array<KindRow, 9> kinds = {{
      {"Tarnwick Performance (*.twp)", {"*.twp"}, false, "twp"},
      {"Tarnwick Voice (*.twv)", {"*.twv"}, true, "twv"},
      // The label names two patterns; ".midi" files are offered as well.
      {"TX81Z SysEx (*.syx;*.mid)", {"*.syx", "*.mid", "*.midi"}, true, "syx"},
      {"Standard MIDI File (*.mid)", {"*.mid"}, false, "mid"},
      {"Tarnwick MIDI Map (*.twm)", {"*.twm"}, true, "twm", platform::SaveExtension::kWhenNone},
      {"Octave tuning table (*.twocttune)", {"*.twocttune"}, true, "twocttune"},
      {"Full keyboard tuning table (*.twfulltune)", {"*.twfulltune"}, true, "twfulltune"},
      {"Chord table (*.twchord)", {"*.twchord"}, true, "twchord"},
      {"Program Change table (*.twpctable)", {"*.twpctable"}, true, "twpctable"},
  }};
  return kinds;
}

const KindRow* FindKind(int kind) {
  // A negative or too-large kind gives null, which each caller turns into its fallback.
  if (kind < 0 || kind >= static_cast<int>(Kinds().size())) return nullptr;
  return &Kinds()[static_cast<std::size_t>(kind)];
}

std::string Lower(std::string text) {
  // Each char passes through unsigned char first, so bytes above 127 never reach tolower as
  // negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::vector<platform::FileFilter> DialogFilters(int kind) {
  const KindRow* row = FindKind(kind);
  if (row == nullptr) return {kAllFiles};
  std::vector<platform::FileFilter> filters{{row->label, row->patterns}};
  // Kinds 0 and 3 list only their own type; every other row adds All Files as the second entry.
  if (row->allFiles) filters.push_back(kAllFiles);
  return filters;
}

std::string DialogDefaultExtension(int kind) {
  const KindRow* row = FindKind(kind);
  return row == nullptr ? std::string() : row->extension;
}

platform::SaveExtension DialogSaveExtension(int kind) {
  const KindRow* row = FindKind(kind);
  return row == nullptr ? platform::SaveExtension::kUnlessOwn : row->saveExtension;
}

std::filesystem::path SaveFileOfKind(int kind, const std::filesystem::path& chosen) {
  return platform::WithSaveExtension(chosen, DialogDefaultExtension(kind), DialogSaveExtension(kind));
}

std::string DefaultDialogFileName(int kind, const std::string& name) {
  std::string fileName = name.empty() ? "Init" : name;
  const std::string extension = DialogDefaultExtension(kind);
  if (extension.empty()) return fileName;
  const std::string suffix = "." + extension;
  const std::string lower = Lower(fileName);
  // The size check keeps the subtraction from wrapping for names shorter than the suffix. Example,
  // kind 1: "Brass" becomes "Brass.twv", while "Brass.TWV" lowers to "brass.twv", matches, and is
  // returned unchanged.
  if (lower.size() < suffix.size() || lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0) {
    fileName += suffix;
  }
  return fileName;
}

std::optional<std::filesystem::path> ShowFileDialog(platform::FileDialogs& dialogs, platform::NativeWindow owner,
                                                    int kind, bool save, const std::filesystem::path& initialFolder,
                                                    const std::string& proposedName) {
  platform::FileDialogRequest request;
  request.owner = owner;
  request.initialFolder = initialFolder;
  request.filters = DialogFilters(kind);
  request.defaultExtension = DialogDefaultExtension(kind);
  request.saveExtension = DialogSaveExtension(kind);
  // An open dialog with no name given leaves proposedName at its default instead of proposing
  // "Init".
  if (save || !proposedName.empty()) request.proposedName = DefaultDialogFileName(kind, proposedName);
  return save ? dialogs.SaveFile(request) : dialogs.OpenFile(request);
}

std::optional<std::filesystem::path> PickFolder(platform::FileDialogs& dialogs, platform::NativeWindow owner,
                                                const std::filesystem::path& initialFolder, const std::string& title) {
  platform::FileDialogRequest request;
  request.owner = owner;
  request.initialFolder = initialFolder;
  request.title = title;
  return dialogs.PickFolder(request);
}

}  // namespace tarn::editor
