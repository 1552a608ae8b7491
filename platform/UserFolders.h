#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tarn::platform {

// The per-user folders the plug-in keeps its own files in.
class UserFolders {
 public:
  virtual ~UserFolders() = default;
  // The per-user application-data folder "Tarnwick" (preferences, window
  // state, the default MIDI map). Never fails: the last resort is the working
  // folder. The folder may not exist yet.
  virtual std::filesystem::path AppDataFolder() const = 0;
};

// Linux: $XDG_CONFIG_HOME/Tarnwick, else $HOME/.config/Tarnwick, else the
// working folder. Unset and empty variables count as missing.
class LinuxUserFolders final : public UserFolders {
 public:
  // Reads the environment through getEnv (null for a missing variable);
  // the default reads the process's environment.
  using EnvLookup = std::function<const char*(const char* name)>;
  LinuxUserFolders();
  explicit LinuxUserFolders(EnvLookup getEnv);

  std::filesystem::path AppDataFolder() const override;

 private:
  EnvLookup mGetEnv;
};

// The process's folders for this platform.
const UserFolders& SystemUserFolders();

}  // namespace tarn::platform
