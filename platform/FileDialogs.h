#pragma once
// The system's dialogs for choosing a file to open, a file to save to and a
// folder. Each call shows its dialog modally and returns when the user has
// answered: the chosen path, or nothing when the dialog was cancelled or
// could not be shown.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"

namespace tarn::platform {

// One entry of a dialog's file-type list.
struct FileFilter {
  std::string label;                  // shown to the user, UTF-8
  std::vector<std::string> patterns;  // "*.syx", "*.*"; matched without regard to case
};

// How a save turns the name the user chose into the file it writes. The
// dialog asks about replacing that file, not the name as typed, and every
// writer of a chosen file applies the same rule (a second application
// changes nothing), so that the file written is the file asked about.
enum class SaveExtension {
  // The extension is appended unless the name already ends with it (in any
  // case): "Lead 2.0" becomes "Lead 2.0.twv", never "Lead 2.twv" over
  // another file.
  kUnlessOwn,
  // The extension is appended only to a name without any: "map.json" stays.
  kWhenNone,
};

// The file a save writes for the chosen path; extension without the dot
// (none: the path as chosen).
std::filesystem::path WithSaveExtension(std::filesystem::path chosen, const std::string& extension,
                                        SaveExtension rule);

struct FileDialogRequest {
  NativeWindow owner = kNoWindow;          // the dialog stays above this window
  std::string title;                       // UTF-8; empty: the system's own
  std::filesystem::path initialFolder;     // empty or missing: the system's choice
  std::string proposedName;                // UTF-8 file name; empty: none
  std::vector<FileFilter> filters;         // the first one is selected; none: every file
  std::string defaultExtension;            // without the dot; save only: added by saveExtension's rule
  SaveExtension saveExtension = SaveExtension::kUnlessOwn;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // An existing file.
  virtual std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) = 0;
  // A file to write, WithSaveExtension of the name the user chose; the user
  // confirms before an existing file is chosen.
  virtual std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) = 0;
  // An existing folder (filters and proposed name are not used).
  virtual std::optional<std::filesystem::path> PickFolder(const FileDialogRequest& request) = 0;
};

}  // namespace tarn::platform
