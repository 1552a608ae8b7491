/*
 * Keeps a refused file of the program's own until the program is about to write its own file in
 * its place, then renames it beside itself. A RefusedFile records what lay at the path when it was
 * refused (device, inode, size and modification time, read through lstat). SetAside compares that
 * identity with the file there now and renames only a match to the first free ".damaged" name. Its
 * outcome is kept in a shared Fate, so copies agree and the move is tried once.
 * SetAsideBeforeWriting calls it for writers and logs the first outcome.
 */
#include "core/base/FileAside.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "core/base/FileIo.h"
#include "core/base/Log.h"

namespace tarn {

namespace fs = std::filesystem;

RefusedFile::RefusedFile(fs::path file, std::string why)
    : mFile(std::move(file)), mWhy(std::move(why)), mIdentity(IdentityOf(mFile)) {}

std::optional<RefusedFile::Identity> RefusedFile::IdentityOf(const fs::path& file) {
  struct stat info {};
  // lstat identifies a symbolic link itself, not what it names; a missing file gives nullopt.
  if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino, info.st_size, static_cast<int64_t>(info.st_mtim.tv_sec),
                  static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

bool RefusedFile::SetAside() {
  Fate& fate = *mFate;
  // A decided fate is returned as it is: the disk is not touched again and a failed move is not
  // retried.
  if (!fate.aside.empty() || fate.noLongerThere) return true;
  if (!fate.asideError.empty()) return false;
  // Gone meanwhile (the user took it away), or another file lies there now
  // (another instance set the refused one aside and wrote its own): nothing
  // of the refused file to keep.
  const std::optional<Identity> now = IdentityOf(mFile);
  // If nothing lay at the path when the file was refused (mIdentity empty), a file found there now
  // differs and is left alone.
  if (!now || now != mIdentity) {
    fate.noLongerThere = true;
    return true;
  }
  const fs::path aside = FreeAsideName(mFile);
  if (aside.empty()) {
    fate.asideError = "no free name beside it";
    return false;
  }
  std::error_code ec;
  fs::rename(mFile, aside, ec);
  if (ec) {
    fate.asideError = ec.message();
    return false;
  }
  fate.aside = aside;
  return true;
}

bool SetAsideBeforeWriting(std::optional<RefusedFile>& refused, const char* logPrefix) {
  if (!refused) return true;
  // Logged only on the call that first moves the file or first fails; a file that is no longer
  // there is not logged.
  const bool settled = !refused->Aside().empty() || !refused->AsideError().empty();
  const bool ready = refused->SetAside();
  if (!settled && (!refused->Aside().empty() || !ready)) Log("%s%s", logPrefix, refused->Text().c_str());
  return ready;
}

std::string RefusedFile::Text() const {
  const Fate& fate = *mFate;
  if (!fate.aside.empty()) return mWhy + "; the file was set aside as " + PathToUtf8(fate.aside);
  if (!fate.asideError.empty()) {
    return mWhy + "; it could not be set aside (" + fate.asideError + "), so it is left as it is and not written over";
  }
  if (fate.noLongerThere) return mWhy + "; it is no longer there (removed or replaced meanwhile)";
  return mWhy + "; the file is kept, and set aside before a new one is written";
}

fs::path FreeAsideName(const fs::path& file) {
  const std::string stem = PathToUtf8(file.stem());
  const std::string extension = PathToUtf8(file.extension());
  // For "prefs.json", n = 1 gives "prefs.damaged.json", n = 2 gives "prefs.damaged-2.json", and so
  // on up to 999.
  for (int n = 1; n < 1000; ++n) {
    // Appended piece by piece: GCC 12 at -O3 takes "-" + a number for an
    // overlapping copy.
    std::string name = stem;
    name += ".damaged";
    if (n > 1) {
      name += '-';
      name += std::to_string(n);
    }
    name += extension;
    const fs::path aside = file.parent_path() / Utf8ToPath(name);
    std::error_code ec;
    // symlink_status makes even a dangling link count as a taken name.
    if (!fs::exists(fs::symlink_status(aside, ec))) return aside;
  }
  return {};
}

}  // namespace tarn
