#pragma once
// A file of the program's own (settings, state, window size ...) that it
// could not use when it read it (too large, damaged, someone else's) stays
// the user's: it is left where it is until the program is about to write
// its own in its place, and then renamed beside itself to
// "<stem>.damaged<extension>" ("<stem>.damaged-2<extension>" and on when
// taken). When it cannot be renamed, nothing is written over it in that run.
// Only the file that was refused is moved: another instance of the program
// that refused it too may have set it aside and written a good one there.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tarn {

class RefusedFile {
 public:
  // Made when the file was read and refused: what lies at the path now (its
  // device, inode, size and time) is the file refused. Copies are the same
  // file: a move through one is seen by all.
  RefusedFile(std::filesystem::path file, std::string why);

  // Renames the refused file (a symbolic link itself, not what it names) to
  // the first free aside name, once. True when it is out of the way (now or
  // before, or it is no longer at the path: removed, or replaced by another
  // file, which is left as it is); false when it could not be moved (tried
  // once), and then nothing may be written over it.
  bool SetAside();

  const std::filesystem::path& File() const { return mFile; }
  const std::string& Why() const { return mWhy; }
  // Where it lies now; empty until it was moved.
  const std::filesystem::path& Aside() const { return mFate->aside; }
  // Why it could not be moved; empty unless a move failed.
  const std::string& AsideError() const { return mFate->asideError; }
  // One sentence for the log and the user: why it is not used and what
  // became of it (kept until a new one is written, set aside, left as it is,
  // or no longer there).
  std::string Text() const;

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Fate {
    std::filesystem::path aside;
    std::string asideError;
    bool noLongerThere = false;
  };
  static std::optional<Identity> IdentityOf(const std::filesystem::path& file);

  std::filesystem::path mFile;
  std::string mWhy;
  std::optional<Identity> mIdentity;
  std::shared_ptr<Fate> mFate = std::make_shared<Fate>();
};

// Before the program writes its own file where a refused one may lie: true
// when none was refused or the refused one is set aside; false when it
// could not be, and then nothing may be written over it. The move, or the
// failure to move, is logged once, after logPrefix (e.g. "UIPrefs: ").
bool SetAsideBeforeWriting(std::optional<RefusedFile>& refused, const char* logPrefix);

// The free name beside file that SetAside takes; empty when none of 999 is.
std::filesystem::path FreeAsideName(const std::filesystem::path& file);

}  // namespace tarn
