#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/UserFolders.h"

namespace tarn::platform {

namespace fs = std::filesystem;

namespace {

const char* ReadProcessEnv(const char* name) { return std::getenv(name); }

// A variable that names a folder: set, not empty and absolute (the XDG
// rules ignore relative paths).
std::optional<fs::path> FolderVariable(const LinuxUserFolders::EnvLookup& getEnv, const char* name) {
  const char* value = getEnv(name);
  if (value == nullptr || *value == '\0' || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

fs::path WorkingFolder() {
  std::error_code error;
  fs::path working = fs::current_path(error);
  return error ? fs::path(".") : working;
}

// The configuration folder without "Tarnwick": $XDG_CONFIG_HOME, else
// $HOME/.config.
std::optional<fs::path> ConfigHome(const LinuxUserFolders::EnvLookup& getEnv) {
  if (auto config = FolderVariable(getEnv, "XDG_CONFIG_HOME")) return config;
  if (auto home = FolderVariable(getEnv, "HOME")) return *home / ".config";
  return std::nullopt;
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs. The file holds shell
// assignments of the two forms XDG_xxx_DIR="$HOME/yyy" and
// XDG_xxx_DIR="/yyy" with backslash escapes; other forms are not valid
// there and are skipped.
std::optional<fs::path> UserDirsDocuments(const fs::path& configHome, const std::optional<fs::path>& home) {
  std::ifstream file(configHome / "user-dirs.dirs");
  std::optional<fs::path> found;
  std::string line;
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(file, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
    std::string value;
    bool closed = false;
    for (std::size_t i = start + kKey.size(); i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    constexpr std::string_view kHome = "$HOME";
    if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
      if (!home) continue;
      const std::string rest = value.substr(kHome.size());
      const std::size_t name = rest.find_first_not_of('/');
      found = name == std::string::npos ? *home : *home / rest.substr(name);
    } else if (!value.empty() && value[0] == '/') {
      found = fs::path(value);
    }
    // The last assignment wins, as when the shell reads the file.
  }
  return found;
}

}  // namespace

LinuxUserFolders::LinuxUserFolders() : mGetEnv(ReadProcessEnv) {}

LinuxUserFolders::LinuxUserFolders(EnvLookup getEnv) : mGetEnv(std::move(getEnv)) {}

fs::path LinuxUserFolders::AppDataFolder() const {
  if (auto config = ConfigHome(mGetEnv)) return *config / "Tarnwick";
  return WorkingFolder();
}

fs::path LinuxUserFolders::DocumentsFolder() const {
  const std::optional<fs::path> home = FolderVariable(mGetEnv, "HOME");
  if (auto config = ConfigHome(mGetEnv)) {
    if (auto documents = UserDirsDocuments(*config, home)) return *documents;
  }
  if (home) return *home / "Documents";
  return WorkingFolder();
}

fs::path LinuxUserFolders::LocalAppDataFolder() const {
  if (auto data = FolderVariable(mGetEnv, "XDG_DATA_HOME")) return *data / "Tarnwick";
  if (auto home = FolderVariable(mGetEnv, "HOME")) return *home / ".local" / "share" / "Tarnwick";
  return WorkingFolder();
}

const UserFolders& SystemUserFolders() {
  static const LinuxUserFolders folders;
  return folders;
}

}  // namespace tarn::platform
