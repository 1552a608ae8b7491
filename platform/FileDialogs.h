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

struct FileDialogRequest {
  NativeWindow owner = kNoWindow;          // the dialog stays above this window
  std::string title;                       // UTF-8; empty: the system's own
  std::filesystem::path initialFolder;     // empty or missing: the system's choice
  std::string proposedName;                // UTF-8 file name; empty: none
  std::vector<FileFilter> filters;         // the first one is selected; none: every file
  std::string defaultExtension;            // without the dot; save only: added to a name typed without one
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // An existing file.
  virtual std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) = 0;
  // A file to write; the user confirms before an existing file is chosen.
  virtual std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) = 0;
  // An existing folder (filters and proposed name are not used).
  virtual std::optional<std::filesystem::path> PickFolder(const FileDialogRequest& request) = 0;
};

}  // namespace tarn::platform
