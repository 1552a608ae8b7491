#pragma once
// The file dialogs the preset actions and the MIDI map files ask for, by
// kind: 0 Performance, 1 voice, 2 System Exclusive, 3 Standard MIDI File,
// 4 MIDI map, 5 octave tuning table, 6 full-keyboard tuning table, 7 chord
// table, 8 program-change table. Any other kind offers every file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileDialogs.h"

namespace tarn::editor {

// The kind's file-type list, the first entry selected.
std::vector<platform::FileFilter> DialogFilters(int kind);
// Without the dot; empty for a kind outside 0..8.
std::string DialogDefaultExtension(int kind);
// How a save of the kind names its file: the kind's extension appended to a
// name whose extension is not the kind's own (a MIDI map keeps any other).
platform::SaveExtension DialogSaveExtension(int kind);
// The file a save of the kind writes for a chosen path; the save dialog's
// answer is already that file.
std::filesystem::path SaveFileOfKind(int kind, const std::filesystem::path& chosen);
// The name to propose: the given one ("Init" when empty), with the kind's
// extension appended unless the name already ends with it in any case.
std::string DefaultDialogFileName(int kind, const std::string& name);

// Shows the open (save false) or save dialog of the kind over owner. In
// save mode, or when a name is given, the dialog proposes
// DefaultDialogFileName. Nothing when the user cancelled.
std::optional<std::filesystem::path> ShowFileDialog(platform::FileDialogs& dialogs, platform::NativeWindow owner,
                                                    int kind, bool save, const std::filesystem::path& initialFolder,
                                                    const std::string& proposedName);

// The folder picker, with the title when not empty.
std::optional<std::filesystem::path> PickFolder(platform::FileDialogs& dialogs, platform::NativeWindow owner,
                                                const std::filesystem::path& initialFolder, const std::string& title);

}  // namespace tarn::editor
