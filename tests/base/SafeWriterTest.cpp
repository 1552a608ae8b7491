// The shared file writer against what a disk and its user throw at it:
// permissions, links, devices, long names, kills in the middle of a save and
// full disks. Whatever happens, the old file stays whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/FileIo.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// A process id that no process has: a child that has ended and been reaped.
pid_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// An existing file's permission bits carry over to the replacement, and a new file gets 0666 less
// the umask: with umask 022 that is 0644.
TEST(SafeWriter, KeepsThePermissionsOfTheFileItReplaces) {
  test::TempDir dir;
  const fs::path secret = dir.Path() / "secret.json";
  // The file starts as 0644 or laxer under a usual umask, so a 0600 result comes from the replaced
  // file, not the default.
  WriteText(secret, "old");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(secret, "new", error)) << error;
  EXPECT_EQ(ModeOf(secret), 0600u);
  EXPECT_EQ(test::ReadText(secret), "new");

  // The umask is pinned so the expected 0644 holds on any machine, and it is put back at once so
  // later tests see the old mask.
  const mode_t mask = ::umask(022);
  const fs::path fresh = dir.Path() / "fresh.json";
  ASSERT_TRUE(WriteFileAtomically(fresh, "x", error)) << error;
  ::umask(mask);
  EXPECT_EQ(ModeOf(fresh), 0644u) << "a new file: 0666 less the umask";
}

TEST(SafeWriter, WritesThroughSymbolicLinksAndKeepsThem) {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "real");
  const fs::path file = dir.Path() / "real" / "prefs.json";
  WriteText(file, "old");
  const fs::path link = dir.Path() / "prefs.json";
  // A relative target resolves against the link's own folder, so the writer must follow it from
  // there and not from the working folder.
  fs::create_symlink("real/prefs.json", link);  // relative, as users make them
  const fs::path linkToLink = dir.Path() / "again.json";
  fs::create_symlink(link, linkToLink);
  const fs::path dangling = dir.Path() / "later.json";
  fs::create_symlink("real/later.json", dangling);

  std::string error;
  ASSERT_TRUE(WriteFileAtomically(link, "through the link", error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadText(file), "through the link");
  // A link to a link needs two hops to reach the real file, and both links must survive the save.
  ASSERT_TRUE(WriteFileAtomically(linkToLink, "two links", error)) << error;
  EXPECT_TRUE(fs::is_symlink(linkToLink));
  EXPECT_EQ(test::ReadText(file), "two links");
  // The dangling link's target does not exist yet; saving creates it in the link's target folder
  // and leaves the link in place.
  ASSERT_TRUE(WriteFileAtomically(dangling, "made", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(test::ReadText(dir.Path() / "real" / "later.json"), "made");
  // Only the two real files are listed, so no temporary was left in the target's folder.
  EXPECT_EQ(FolderNames(dir.Path() / "real"), (std::vector<std::string>{"later.json", "prefs.json"}));

  const fs::path loop = dir.Path() / "loop.json";
  // The link points at itself, so resolving it can never end and the save reports the loop
  // instead.
  fs::create_symlink("loop.json", loop);
  EXPECT_FALSE(WriteFileAtomically(loop, "x", error));
  EXPECT_EQ(error, "Failed to write file: " + loop.string() + " (too many symbolic links)");
}

TEST(SafeWriter, RefusesWhatItCannotReplaceWithTheCause) {
  test::TempDir dir;
  const fs::path fifo = dir.Path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir.Path() / "folder";
  fs::create_directories(folder);
  const fs::path plainFile = dir.Path() / "plain";
  WriteText(plainFile, "old");
  // 256 bytes is one past the usual 255-byte name limit.
  const std::string tooLong(256, 'n');
  struct Case {
    fs::path path;
    std::string cause;
  };
  const Case cases[] = {
      {fifo, "not a regular file"},
      {"/dev/null", "not a regular file"},
      {folder, "is a folder"},
      {dir.Path() / tooLong, "name too long"},
      {plainFile / "inside.json", "a folder in the path is a file"},
  };
  // The listing is taken before the failed saves so that any temporary they left behind would show
  // up as a difference.
  const std::vector<std::string> before = FolderNames(dir.Path());
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(c.path, "new", error)) << c.path;
    EXPECT_EQ(error, "Failed to write file: " + c.path.string() + " (" + c.cause + ")");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(test::ReadText(plainFile), "old");
  EXPECT_EQ(FolderNames(dir.Path()), before) << "no temporary file is left";
}

TEST(SafeWriter, NamesUpToTheFileNameLimitCanBeSaved) {
  test::TempDir dir;
  // 255 bytes, the last characters two bytes each: the temporary's cut name
  // must not end inside one.
  std::string name(243, 'a');
  // 243 one-byte characters plus 6 two-byte ones make exactly 255 bytes.
  for (int i = 0; i < 6; ++i) name += "\xC3\xA4";
  ASSERT_EQ(name.size(), 255u);
  const fs::path path = dir.Path() / name;
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "old", error)) << error;
  ASSERT_TRUE(WriteFileAtomically(path, "new", error)) << error;
  EXPECT_EQ(test::ReadText(path), "new");
  // The folder holds only the file itself after two saves, so neither temporary was left.
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{name}));
}

// A save killed half-way leaves its hidden temporary; the next save of the
// same file removes it, and leaves those of other files and of processes
// still running alone.
TEST(SafeWriter, KilledSaveLeavesTheOldFileAndItsTemporaryGoesNextTime) {
  test::TempDir dir;
  const fs::path path = dir.Path() / "bank.json";
  WriteText(path, "old");
  const pid_t child = ::fork();
  // The child opens the writer, writes 100000 bytes and kills itself before the save can finish;
  // if Open or Write fails it exits instead, and the WIFSIGNALED check below fails.
  if (child == 0) {
    AtomicFileWriter writer;
    std::string error;
    if (writer.Open(path, error) && writer.Write(std::string(100000, 'x'), error)) ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(test::ReadText(path), "old");
  // The leftover temporary sorts first because its name starts with a dot.
  const std::vector<std::string> left = FolderNames(dir.Path());
  ASSERT_EQ(left.size(), 2u);
  const std::string leftover = ".bank.json.~tw" + std::to_string(child) + "-";
  // rfind from position 0 only matches at the start, so this checks that the name begins with the
  // dot, target name, marker, the dead child's id and a dash.
  EXPECT_EQ(left[0].rfind(leftover, 0), 0u) << left[0];
  EXPECT_EQ(left[0].substr(left[0].size() - 4), ".tmp");
  EXPECT_EQ(fs::file_size(dir.Path() / left[0]), 100000u);

  // Three decoys are planted: one carries the id of this process's parent, which is still running;
  // one belongs to another target file; one has a non-numeric id. All three must survive the save.
  const std::string running = ".bank.json.~tw" + std::to_string(::getppid()) + "-4.tmp";
  const std::string otherFile = ".bank2.json.~tw" + std::to_string(EndedProcessId()) + "-0.tmp";
  const std::string notOurs = ".bank.json.~twabc-0.tmp";
  for (const std::string& name : {running, otherFile, notOurs}) WriteText(dir.Path() / name, "x");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "new", error)) << error;
  EXPECT_EQ(test::ReadText(path), "new");
  std::vector<std::string> expected{running, otherFile, notOurs, "bank.json"};
  std::sort(expected.begin(), expected.end());
  // Only the killed child's temporary is gone.
  EXPECT_EQ(FolderNames(dir.Path()), expected);
}

// Past the process's file-size limit the write fails with its cause (the
// signal that would kill the process is ignored, as the render tool does).
TEST(SafeWriter, FileSizeLimitIsAFailureThatKeepsTheOldFile) {
  test::TempDir dir;
  const fs::path path = dir.Path() / "render.wav";
  WriteText(path, "old");
  const fs::path report = dir.Path() / "report.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The 4096-byte limit is below the 10000 bytes written, so the save must fail part-way.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool written = WriteFileAtomically(path, std::string(10000, 'x'), error);
    // The child's result goes through a file because test expectations in a forked child never
    // reach the parent's test run.
    std::ofstream(report) << (written ? "written" : error);
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(test::ReadText(report), "Failed to write file: " + path.string() + " (file too large)");
  EXPECT_EQ(test::ReadText(path), "old");
  // Only the old file and the report remain, so the half-written temporary was removed after the
  // failure.
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"render.wav", "report.txt"}));
}

TEST(FileIo, ReadingRefusesFoldersAndPipesWithoutWaiting) {
  test::TempDir dir;
  const fs::path fifo = dir.Path() / "pipe";
  // Opening a pipe for reading would block until a writer appears, so the reader must refuse it
  // before opening it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {dir.Path(), "Failed to open file: " + dir.Path().string() + " (is a folder)"},
      {fifo, "Failed to open file: " + fifo.string() + " (not a regular file)"},
      {"/dev/zero", "Failed to open file: /dev/zero (not a regular file)"},
  };
  for (const Case& c : cases) {
    // The buffer starts with one byte so that the check below shows a failed read leaves it
    // untouched.
    std::vector<uint8_t> bytes{1};
    std::string error;
    EXPECT_FALSE(ReadFileBytes(c.path, bytes, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(bytes, std::vector<uint8_t>{1}) << "left as it was";
  }
}

}  // namespace
}  // namespace tarn
