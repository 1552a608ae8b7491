#pragma once
// A file of the program's own (settings, state, window size ...) that it
// could not use when it read it (too large, damaged, someone else's) stays
// the user's: it is left where it is until the program is about to write
// its own in its place, and then renamed beside itself to
// "<stem>.damaged<extension>" ("<stem>.damaged-2<extension>" and on when
// taken). When it cannot be renamed, nothing is written over it in that run.

#include <filesystem>
#include <optional>
#include <string>

namespace tarn {

class RefusedFile {
 public:
  // why: why it could not be used, naming the file (the reader's message,
  // or e.g. "/.../preferences.json is not a JSON object").
  RefusedFile(std::filesystem::path file, std::string why) : mFile(std::move(file)), mWhy(std::move(why)) {}

  // Renames whatever lies at the file (a symbolic link itself, not what it
  // names) to the first free aside name, once. True when the file is out
  // of the way (now or before, or there is none any more); false when it
  // could not be moved (tried once), and then nothing may be written over
  // it.
  bool SetAside();

  const std::filesystem::path& File() const { return mFile; }
  const std::string& Why() const { return mWhy; }
  // Where it lies now; empty until it was moved.
  const std::filesystem::path& Aside() const { return mAside; }
  // Why it could not be moved; empty unless a move failed.
  const std::string& AsideError() const { return mAsideError; }
  // One sentence for the log and the user: why it is not used and what
  // became of it (kept until a new one is written, set aside, or left as
  // it is).
  std::string Text() const;

 private:
  std::filesystem::path mFile;
  std::string mWhy;
  std::filesystem::path mAside;
  std::string mAsideError;
};

// Before the program writes its own file where a refused one may lie: true
// when none was refused or the refused one is set aside; false when it
// could not be, and then nothing may be written over it. The move, or the
// failure to move, is logged once, after logPrefix (e.g. "UIPrefs: ").
bool SetAsideBeforeWriting(std::optional<RefusedFile>& refused, const char* logPrefix);

// The free name beside file that SetAside takes; empty when none of 999 is.
std::filesystem::path FreeAsideName(const std::filesystem::path& file);

}  // namespace tarn
