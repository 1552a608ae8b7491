#include "core/base/FileAside.h"

#include <system_error>

#include "core/base/FileIo.h"
#include "core/base/Log.h"

namespace tarn {

namespace fs = std::filesystem;

bool RefusedFile::SetAside() {
  if (!mAside.empty()) return true;
  if (!mAsideError.empty()) return false;
  std::error_code ec;
  // Gone meanwhile (the user took it away): nothing to keep.
  if (!fs::exists(fs::symlink_status(mFile, ec))) return true;
  const fs::path aside = FreeAsideName(mFile);
  if (aside.empty()) {
    mAsideError = "no free name beside it";
    return false;
  }
  fs::rename(mFile, aside, ec);
  if (ec) {
    mAsideError = ec.message();
    return false;
  }
  mAside = aside;
  return true;
}

bool SetAsideBeforeWriting(std::optional<RefusedFile>& refused, const char* logPrefix) {
  if (!refused) return true;
  const bool settled = !refused->Aside().empty() || !refused->AsideError().empty();
  const bool ready = refused->SetAside();
  if (!settled && (!refused->Aside().empty() || !ready)) Log("%s%s", logPrefix, refused->Text().c_str());
  return ready;
}

std::string RefusedFile::Text() const {
  if (!mAside.empty()) return mWhy + "; the file was set aside as " + PathToUtf8(mAside);
  if (!mAsideError.empty()) {
    return mWhy + "; it could not be set aside (" + mAsideError + "), so it is left as it is and not written over";
  }
  return mWhy + "; the file is kept, and set aside before a new one is written";
}

fs::path FreeAsideName(const fs::path& file) {
  const std::string stem = PathToUtf8(file.stem());
  const std::string extension = PathToUtf8(file.extension());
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
    if (!fs::exists(fs::symlink_status(aside, ec))) return aside;
  }
  return {};
}

}  // namespace tarn
