#include "core/base/FileIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/Utf8.h"

namespace tarn {

namespace {

constexpr std::size_t kMaxNameBytes = NAME_MAX;
constexpr const char* kTempMark = ".~tw";
constexpr const char* kTempEnd = ".tmp";
// "." + name + ".~tw" + pid + "-" + counter + ".tmp", both numbers at most
// ten digits.
constexpr std::size_t kTempNameOverhead = 1 + 4 + 10 + 1 + 10 + 4;
constexpr int kMaxLinkHops = 40;

std::string CauseOf(int code) {
  switch (code) {
    case ENOSPC: return "no space left on the disk";
    case EDQUOT: return "disk quota exceeded";
    case EROFS: return "read-only file system";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "is a folder";
    case ENAMETOOLONG: return "name too long";
    case EFBIG: return "file too large";
    case ENOTDIR: return "a folder in the path is a file";
    case ELOOP: return "too many symbolic links";
    case EIO: return "input/output error";
    case ENOENT: return "no such file or folder";
    default: return std::strerror(code);
  }
}

std::string WithCause(const std::string& message, const std::string& cause) { return message + " (" + cause + ")"; }

// The file name cut to at most limit bytes, never inside a UTF-8 sequence.
std::string CutName(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// What the temporaries of a target start with.
std::string TempPrefix(const std::filesystem::path& target) {
  std::string prefix(1, '.');
  prefix += CutName(target.filename().string(), kMaxNameBytes - kTempNameOverhead);
  prefix += kTempMark;
  return prefix;
}

bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process id of one of our temporaries of this prefix, 0 when the name
// is something else.
long TempOwner(const std::string& name, const std::string& prefix) {
  const std::size_t endSize = std::strlen(kTempEnd);
  if (name.size() < prefix.size() + endSize || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - endSize, endSize, kTempEnd) != 0) {
    return 0;
  }
  const std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - endSize);
  const std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos || !AllDigits(middle.substr(0, dash)) || !AllDigits(middle.substr(dash + 1))) {
    return 0;
  }
  return std::strtol(std::string(middle.substr(0, dash)).c_str(), nullptr, 10);
}

// Removes the temporaries of this target whose writing process has gone (a
// kill or a crash in the middle of a save). Those of running processes may
// still be in use and stay.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = TempPrefix(target);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const long pid = TempOwner(name, prefix);
    if (pid <= 0 || pid == ::getpid() || pid > INT_MAX) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
  }
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link or does not exist yet). False with errno set on a loop or an error.
bool FollowLinks(std::filesystem::path path, std::filesystem::path& target) {
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return false;
      target = path;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
    if (size < 0) return false;
    link.resize(static_cast<std::size_t>(size));
    const std::filesystem::path next(link);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  errno = ELOOP;
  return false;
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems cannot sync a folder; the rename stands
  ::close(fd);
}

}  // namespace

std::string PathToUtf8(const std::filesystem::path& path) { return platform::Utf8NameFromBytes(path.native()); }

std::filesystem::path Utf8ToPath(std::string_view text) { return platform::BytesFromUtf8Name(text); }

bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error,
                   std::size_t maxBytes) {
  // Not blocking on open, so that a pipe without a writer is refused below
  // instead of waiting for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const std::string message = "Failed to open file: " + PathToUtf8(path);
    error = errno == ENOENT ? message : WithCause(message, CauseOf(errno));
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    error = "Failed to get file size: " + PathToUtf8(path);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    error = WithCause("Failed to open file: " + PathToUtf8(path), S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file");
    return false;
  }
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    ::close(fd);
    error = WithCause("Failed to read file: " + PathToUtf8(path), std::to_string(info.st_size) + " bytes, more than the " +
                                                                     std::to_string(maxBytes) + " it may hold");
    return false;
  }
  std::vector<uint8_t> contents;
  try {
    contents.resize(static_cast<std::size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    error = WithCause("Failed to read file: " + PathToUtf8(path), "too large to hold in memory");
    return false;
  } catch (const std::length_error&) {
    ::close(fd);
    error = WithCause("Failed to read file: " + PathToUtf8(path), "too large to hold in memory");
    return false;
  }
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t got = ::read(fd, contents.data() + done, contents.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int cause = errno;
      ::close(fd);
      error = WithCause("Failed to read file: " + PathToUtf8(path), CauseOf(cause));
      return false;
    }
    if (got == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  contents.resize(done);
  bytes = std::move(contents);
  return true;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
  if (!mTemp.empty()) ::unlink(mTemp.c_str());
  mTemp.clear();
}

bool AtomicFileWriter::Fail(int cause, std::string& error) {
  error = WithCause("Failed to write file: " + PathToUtf8(mShownPath), CauseOf(cause));
  Discard();
  return false;
}

bool AtomicFileWriter::Open(const std::filesystem::path& path, std::string& error) {
  static std::atomic<unsigned> counter{0};
  Discard();
  mShownPath = path;
  if (!FollowLinks(path, mTarget)) return Fail(errno, error);

  std::error_code ec;
  if (mTarget.has_parent_path()) std::filesystem::create_directories(mTarget.parent_path(), ec);
  if (ec) return Fail(ec.value(), error);

  struct stat old {};
  const bool replacing = ::stat(mTarget.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return Fail(EISDIR, error);
  if (replacing && !S_ISREG(old.st_mode)) {
    // Renaming over a device or a pipe would replace it with a plain file.
    error = WithCause("Failed to write file: " + PathToUtf8(mShownPath), "not a regular file");
    return false;
  }

  RemoveStaleTemporaries(mTarget);
  const std::string name = TempPrefix(mTarget) + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + kTempEnd;
  const std::filesystem::path temp = mTarget.parent_path() / name;
  mFd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replacing ? 0600 : 0666);
  if (mFd < 0) return Fail(errno, error);
  mTemp = temp;
  if (replacing) {
    // The owner first: changing it clears the set-id bits the mode puts back.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      if (::fchown(mFd, old.st_uid, old.st_gid) != 0) {
        // Not allowed to give it away: the mode keeps it private instead of
        // opening it to a group or others the old owner did not share with.
        old.st_mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
      }
    }
    if (::fchmod(mFd, old.st_mode & 07777) != 0) return Fail(errno, error);
  }
  error.clear();
  return true;
}

bool AtomicFileWriter::Write(std::string_view bytes, std::string& error) {
  if (mFd < 0) return Fail(EBADF, error);
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(mFd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Fail(errno, error);
    if (written == 0) return Fail(EIO, error);
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string& error) {
  if (mFd < 0) return Fail(EBADF, error);
  if (::fsync(mFd) != 0) return Fail(errno, error);
  const int fd = mFd;
  mFd = -1;
  if (::close(fd) != 0) return Fail(errno, error);
  if (std::rename(mTemp.c_str(), mTarget.c_str()) != 0) return Fail(errno, error);
  mTemp.clear();
  SyncFolder(mTarget.parent_path());
  error.clear();
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  AtomicFileWriter writer;
  return writer.Open(path, error) && writer.Write(bytes, error) && writer.Commit(error);
}

bool AtomicFileWriter::CloseUnflushed(std::string& error) {
  if (mFd < 0) return Fail(EBADF, error);
  const int fd = mFd;
  mFd = -1;
  if (::close(fd) != 0) return Fail(errno, error);
  return true;
}

bool AtomicFileWriter::RenameIntoPlace(std::string& error) {
  if (mTemp.empty()) return Fail(EBADF, error);
  if (std::rename(mTemp.c_str(), mTarget.c_str()) != 0) return Fail(errno, error);
  mTemp.clear();
  error.clear();
  return true;
}

namespace {

// Flushes the file system that holds the folder (its data and its names).
void SyncFileSystemOf(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

}  // namespace

AtomicFileBatch::~AtomicFileBatch() = default;  // each writer removes its temporary

bool AtomicFileBatch::Add(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  auto writer = std::make_unique<AtomicFileWriter>();
  if (!writer->Open(path, error) || !writer->Write(bytes, error) || !writer->CloseUnflushed(error)) return false;
  mWriters.push_back(std::move(writer));
  return true;
}

std::vector<std::string> AtomicFileBatch::Commit() {
  std::vector<std::string> errors(mWriters.size());
  // Each file system the files are on (a flush of one already flushed
  // costs next to nothing).
  std::vector<std::filesystem::path> folders;
  for (const auto& writer : mWriters) {
    const std::filesystem::path folder = writer->mTarget.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  // The bytes on the disk before any name points at them, the names after.
  for (const auto& folder : folders) SyncFileSystemOf(folder);
  for (std::size_t i = 0; i < mWriters.size(); ++i) mWriters[i]->RenameIntoPlace(errors[i]);
  for (const auto& folder : folders) SyncFileSystemOf(folder);
  mWriters.clear();
  return errors;
}

}  // namespace tarn
