// The file dialogs the preset actions and the MIDI map files ask for. While
// the editor is open they are its own, shown over its window (the standalone
// and the plug-ins' editor helper give it real ones); otherwise those the
// creator of the object gave it. With neither, every dialog counts as
// cancelled.
#include "core/plugin/Tarnwick.h"
#include "editor/bridge/FileDialogKinds.h"

namespace tarn {

std::optional<std::filesystem::path> Tarnwick::ShowFileDialog(FileDialogKind kind, bool save,
                                                              const std::filesystem::path& startFolder,
                                                              const std::string& proposedName) {
  const int dialogKind = static_cast<int>(kind);
  if (mEditorBridge.Dialogs() != nullptr) return mEditorBridge.ShowFileDialog(dialogKind, save, startFolder, proposedName);
  if (mFileDialogs == nullptr) return std::nullopt;
  return editor::ShowFileDialog(*mFileDialogs, platform::kNoWindow, dialogKind, save, startFolder, proposedName);
}

std::optional<std::filesystem::path> Tarnwick::PickFolder(const std::filesystem::path& startFolder,
                                                          const std::string& title) {
  if (mEditorBridge.Dialogs() != nullptr) return mEditorBridge.PickFolder(startFolder, title);
  if (mFileDialogs == nullptr) return std::nullopt;
  return editor::PickFolder(*mFileDialogs, platform::kNoWindow, startFolder, title);
}

}  // namespace tarn
