#pragma once
// Whole-file reading and writing that report failures as English messages
// instead of exceptions. Writers go through a temporary file in the same
// folder and rename it into place, so an interrupted save never leaves a
// truncated file where a good one was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// True: bytes holds exactly the file's contents. False: error is
// "Failed to open file: ", "Failed to get file size: " or
// "Failed to read file: " followed by the path in UTF-8, and for a folder,
// a device or a pipe, a file of more than maxBytes (each refused without
// reading) or a file too large to hold, the cause in brackets, e.g.
// " (is a folder)".
bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error,
                   std::size_t maxBytes = SIZE_MAX);

// A file written in pieces and put in place whole by Commit. The bytes go to
// a hidden temporary file beside the target (".<name>.~tw<pid>-<n>.tmp",
// cut to fit the file-name limit); it is removed when the writer is
// destroyed without a successful Commit, and temporaries of the same target
// left by a process that no longer runs are removed by the next Open.
//
// A symbolic link at the target is followed, so the file it names is
// replaced and the link stays. The replaced file's permissions (and, where
// allowed, its owner) are kept; a new file gets 0666 less the umask. A
// folder, device or pipe at the target is refused, never replaced.
//
// Failures read "Failed to write file: PATH (cause)" with causes such as
// "no space left on the disk", "read-only file system", "permission
// denied", "is a folder", "name too long"; the old file is untouched.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the parent folders and the temporary file.
  bool Open(const std::filesystem::path& path, std::string& error);
  bool Write(std::string_view bytes, std::string& error);
  // Flushes the file to the disk, renames it over the target and syncs the
  // folder so that the new name survives a power cut.
  bool Commit(std::string& error);

 private:
  friend class AtomicFileBatch;
  bool Fail(int cause, std::string& error);
  void Discard();
  // The two halves of a commit without its flushes, for a batch.
  bool CloseUnflushed(std::string& error);
  bool RenameIntoPlace(std::string& error);

  std::filesystem::path mShownPath;  // as the caller named it
  std::filesystem::path mTarget;     // after following symbolic links
  std::filesystem::path mTemp;
  int mFd = -1;
};

// Writes the bytes whole through an AtomicFileWriter (see above).
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Many new files put in place together, as safe as one AtomicFileWriter
// each but with two flushes of the file system for all of them instead of
// two per file (122 small files: 30 ms instead of 1.3 s here): every
// file's bytes go to its temporary file, the file system is flushed, every
// temporary is renamed over its target and the file system is flushed
// again. A power cut leaves each target as it was or whole.
class AtomicFileBatch {
 public:
  AtomicFileBatch() = default;
  // Temporaries not committed are removed.
  ~AtomicFileBatch();
  AtomicFileBatch(const AtomicFileBatch&) = delete;
  AtomicFileBatch& operator=(const AtomicFileBatch&) = delete;

  // Writes bytes to a temporary file beside path; the target stays as it is
  // until Commit. False (and AtomicFileWriter's error) when it cannot.
  bool Add(const std::filesystem::path& path, std::string_view bytes, std::string& error);
  // Puts the added files in place. One text per Add that succeeded, in
  // order: empty when the file is in place, else why it is not.
  std::vector<std::string> Commit();

 private:
  std::vector<std::unique_ptr<AtomicFileWriter>> mWriters;
};

// The path as UTF-8 text, for messages, JSON and the page. A name's bytes
// that are no UTF-8 are carried as private-use characters (see
// platform/Utf8.h), so that Utf8ToPath gives back the same path.
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(std::string_view text);

}  // namespace tarn
