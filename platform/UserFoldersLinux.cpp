#include <cstdlib>
#include <system_error>

#include "platform/UserFolders.h"

namespace tarn::platform {

namespace {

const char* ReadProcessEnv(const char* name) { return std::getenv(name); }

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

LinuxUserFolders::LinuxUserFolders() : mGetEnv(ReadProcessEnv) {}

LinuxUserFolders::LinuxUserFolders(EnvLookup getEnv) : mGetEnv(std::move(getEnv)) {}

std::filesystem::path LinuxUserFolders::AppDataFolder() const {
  if (const char* config = mGetEnv("XDG_CONFIG_HOME"); IsSet(config)) {
    return std::filesystem::path(config) / "Tarnwick";
  }
  if (const char* home = mGetEnv("HOME"); IsSet(home)) {
    return std::filesystem::path(home) / ".config" / "Tarnwick";
  }
  std::error_code error;
  std::filesystem::path working = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : working;
}

const UserFolders& SystemUserFolders() {
  static const LinuxUserFolders folders;
  return folders;
}

}  // namespace tarn::platform
