#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tarn::platform {

// The per-user folders the plug-in keeps its own files in. None of them
// fails: each falls back in turn, the last resort being the working
// folder. None is created here; the folders may not exist yet.
class UserFolders {
 public:
  virtual ~UserFolders() = default;
  // The per-user application-data folder "Tarnwick" (preferences, window
  // state, the default MIDI map), shared by every build.
  virtual std::filesystem::path AppDataFolder() const = 0;
  // The user's documents folder itself; callers add "Tarnwick" (the preset
  // library) or look beside it.
  virtual std::filesystem::path DocumentsFolder() const = 0;
  // The per-user folder "Tarnwick" for data that stays on this machine
  // (the standalone's settings).
  virtual std::filesystem::path LocalAppDataFolder() const = 0;
};

// Linux, by the XDG base-directory and user-directory rules; unset and
// empty variables, and relative paths in them, count as missing:
// - application data: $XDG_CONFIG_HOME/Tarnwick, else
//   $HOME/.config/Tarnwick, else the working folder;
// - documents: the documents folder named in user-dirs.dirs of the
//   configuration folder (what `xdg-user-dir DOCUMENTS` reports), else
//   $HOME/Documents, else the working folder;
// - local data: $XDG_DATA_HOME/Tarnwick, else $HOME/.local/share/Tarnwick,
//   else the working folder.
class LinuxUserFolders final : public UserFolders {
 public:
  // Reads the environment through getEnv (null for a missing variable);
  // the default reads the process's environment.
  using EnvLookup = std::function<const char*(const char* name)>;
  LinuxUserFolders();
  explicit LinuxUserFolders(EnvLookup getEnv);

  std::filesystem::path AppDataFolder() const override;
  std::filesystem::path DocumentsFolder() const override;
  std::filesystem::path LocalAppDataFolder() const override;

 private:
  EnvLookup mGetEnv;
};

// The process's folders for this platform.
const UserFolders& SystemUserFolders();

}  // namespace tarn::platform
