#pragma once
// The GTK file chooser as the editor's file dialogs. Each dialog is modal
// and runs GTK's main loop until the user answers (or a request to end the
// program answers Cancel for the user; see RunningDialogs.h).
//
// Patterns match without regard to case ("*.syx" also lists "BANK.SYX"),
// and "*.*" lists every file, as users of the other platforms expect. In
// the save dialog a name typed without an extension gets the default one,
// and the user confirms before an existing file is replaced, whichever of
// the two names it is. A dialog whose owner is another process's window (a
// plug-in host's) is kept above that window's top-level.

#include <string>

#include "platform/FileDialogs.h"

namespace tarn::platform::gtk {

class GtkFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> PickFolder(const FileDialogRequest& request) override;
};

// The GTK pattern that matches pattern without regard to case: "*.syx"
// gives "*.[sS][yY][xX]"; "*.*" gives "*".
std::string CaseInsensitivePattern(const std::string& pattern);

}  // namespace tarn::platform::gtk
