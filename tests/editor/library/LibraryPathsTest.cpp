// Library paths: what the page may name, what it gets back, and the names
// the library gives files.
#include "editor/library/LibraryPaths.h"

#include <gtest/gtest.h>

#include "editor/library/LibraryFolders.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The folders sit under `Documents/Tarnwick`. Each call recreates any that are missing, as the
// removed `Voices` folder shows.
TEST(LibraryFolders, AreMadeUnderTheDocumentsFolderEachTimeTheyAreAsked) {
  TempDir temp;
  const LibraryFolders folders = GetLibraryFolders(temp.Path() / "Documents");
  EXPECT_EQ(folders.root, temp.Path() / "Documents" / "Tarnwick");
  EXPECT_EQ(folders.voices, folders.root / "Voices");
  EXPECT_EQ(folders.performances, folders.root / "Performances");
  EXPECT_EQ(folders.tunings, folders.root / "Tunings");
  fs::remove_all(folders.voices);
  GetLibraryFolders(temp.Path() / "Documents");
  for (const fs::path& folder : {folders.root, folders.voices, folders.performances, folders.tunings}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
}

// A file where the `Documents` folder would be makes creation fail. The call still returns the
// paths, but the folders do not exist.
TEST(LibraryFolders, ThatCannotBeMadeAreLeftOut) {
  TempDir temp;
  std::ofstream(temp.Path() / "Documents") << "a file where the folder would be";
  const LibraryFolders folders = GetLibraryFolders(temp.Path() / "Documents");
  EXPECT_FALSE(fs::exists(folders.voices));
}

// Only the last extension is stripped, so `a.b.twv` gives `a.b`. A name that starts with a dot,
// such as `.twv`, is kept whole. A trailing dot is dropped. A folder path or an empty path gives
// `Init`.
TEST(PresetDisplayName, IsTheFileStemOrInit) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/lib/Voices/Bass/Fat Bass.twv", "Fat Bass"},
      {"/lib/Voices/.twv", ".twv"},
      {"a.b.twv", "a.b"},
      {"/lib/Voices/Bass/", "Init"},
      {"", "Init"},
      {"Kéyboard – ピアノ.twv", "Kéyboard – ピアノ"},
      {"Name.", "Name"},
  };
  for (const auto& c : cases) EXPECT_EQ(PresetDisplayName(fs::path(c.path)), c.name) << c.path;
}

// A file below the folder is named by its relative path with forward slashes. The same file
// reached through a link to the library gives the same path. A file that does not exist yet under
// the folder gets its relative path too.
TEST(LibraryEntry, NamesAFileBelowTheFolderByItsRelativePath) {
  TempDir temp;
  const LibraryFolders folders = GetLibraryFolders(temp.Path());
  fs::create_directories(folders.voices / "Bass");
  const fs::path file = folders.voices / "Bass" / "Fat Bass.twv";
  std::ofstream(file) << "{}";
  EXPECT_EQ(MakeLibraryEntry(file, folders.voices), (nlohmann::json{{"name", "Fat Bass"}, {"path", "Bass/Fat Bass.twv"}}));
  EXPECT_EQ(LibraryPathFor(file, folders.voices), "Bass/Fat Bass.twv");
  // The same file reached through a link to the library, and one that does
  // not exist yet (a save target).
  fs::create_directory_symlink(folders.root, temp.Path() / "link");
  EXPECT_EQ(LibraryPathFor(temp.Path() / "link" / "Voices" / "Bass" / "Fat Bass.twv", folders.voices),
            "Bass/Fat Bass.twv");
  EXPECT_EQ(LibraryPathFor(folders.voices / "New" / "x.twv", folders.voices), "New/x.twv");
}

// A file outside the folder is marked `isExternal` and keeps its absolute path. Containment is
// checked by path components, so `VoicesOld` is outside. A `..` that leads out of `Voices` also
// counts as external.
TEST(LibraryEntry, NamesAFileElsewhereByItsAbsolutePathAsExternal) {
  TempDir temp;
  const LibraryFolders folders = GetLibraryFolders(temp.Path());
  const fs::path outside = temp.Path() / "Elsewhere" / "x.twv";
  EXPECT_EQ(MakeLibraryEntry(outside, folders.voices),
            (nlohmann::json{{"isExternal", true}, {"name", "x"}, {"path", outside.string()}}));
  // A sibling folder whose name starts like the library's is outside too.
  const fs::path sibling = folders.root / "VoicesOld" / "y.twv";
  EXPECT_EQ(MakeLibraryEntry(sibling, folders.voices)["isExternal"], true);
  EXPECT_EQ(MakeLibraryEntry(folders.root / "Voices" / ".." / "x.twv", folders.voices)["isExternal"], true);
}

// Refused are empty paths, `..` that climbs out (or ends the path), absolute paths (even one
// inside the folder) and `//server` paths. On refusal the out-parameter keeps its old value.
TEST(ResolveVoicePath, RefusesPathsThatCouldLeaveTheFolder) {
  const fs::path voices = "/lib/Voices";
  for (const char* refused : {"", "../x.twv", "Bass/../../x.twv", "Bass/..", "/etc/passwd", "/lib/Voices/x.twv",
                              "//server/x.twv"}) {
    fs::path file = "untouched";
    EXPECT_FALSE(ResolveVoicePath(refused, voices, file)) << refused;
    EXPECT_EQ(file, "untouched");
  }
  fs::path file;
  // The explicit length of 14 keeps the embedded NUL and the `/../../y` after it in the string.
  // Such a path is refused as well.
  EXPECT_FALSE(ResolveVoicePath(std::string("x.twv\0/../../y", 14), voices, file));
}

// `.` and doubled slashes are removed. Names such as `..x` or `y..twv` are not parent references.
// Both resolvers give the same result for the same folder.
TEST(ResolveLibraryPath, JoinsAndNormalisesPathsInsideTheFolder) {
  const struct {
    const char* libraryPath;
    const char* file;
  } cases[] = {
      {"Bass/./x.twv", "/lib/Voices/Bass/x.twv"},
      {"Bass//x.twv", "/lib/Voices/Bass/x.twv"},
      {"x.twv", "/lib/Voices/x.twv"},
      {"Ünïcode/ピアノ.twv", "/lib/Voices/Ünïcode/ピアノ.twv"},
      {"..x/y..twv", "/lib/Voices/..x/y..twv"},
  };
  for (const auto& c : cases) {
    fs::path file;
    ASSERT_TRUE(ResolveLibraryPath(c.libraryPath, "/lib/Voices", file)) << c.libraryPath;
    EXPECT_EQ(file, fs::path(c.file));
    ASSERT_TRUE(ResolvePerformancePath(c.libraryPath, "/lib/Voices", file));
    EXPECT_EQ(file, fs::path(c.file));
  }
}

// The right extension is recognised in any case and kept as written. Any other ending, such as
// `.json`, `.0`, a lone dot or a dot-only name like `.twv`, gets the extension appended: `End.`
// becomes `End..twp`.
TEST(ForcePresetExtension, KeepsTheRightExtensionInAnyCaseAndAppendsItAfterOthers) {
  const struct {
    const char* path;
    bool voice;
    const char* result;
  } cases[] = {
      {"/x/Name.TWV", true, "/x/Name.TWV"},        {"/x/Name", true, "/x/Name.twv"},
      {"/x/Name.json", true, "/x/Name.json.twv"},  {"/x/Pad.TwP", false, "/x/Pad.TwP"},
      {"/x/Pad.twv", false, "/x/Pad.twv.twp"},     {"/x/Lead 2.0", true, "/x/Lead 2.0.twv"},
      {"/x/.twv", true, "/x/.twv.twv"},            {"/x/End.", false, "/x/End..twp"},
  };
  for (const auto& c : cases) {
    fs::path path = c.path;
    ForcePresetExtension(path, c.voice);
    EXPECT_EQ(path, fs::path(c.result)) << c.path;
  }
}

// Tracing `  My:Voice?. `: spaces and dots are trimmed from both ends, giving `My:Voice?`, and
// then `:` and `?` become `_`. A leading dot before a name survives (`.hidden`). A name made only
// of dots and spaces falls back. `\t` and `\x01` are replaced, but `\x7f` is kept. The explicit
// length 10 keeps both escapes in the string.
TEST(SanitizeFileName, ReplacesForbiddenBytesAndTrimsTheEnds) {
  const struct {
    std::string name;
    const char* result;
  } cases[] = {
      {"  My:Voice?. ", "My_Voice_"},
      {" .. ", "Voice"},
      {".hidden", ".hidden"},
      {"", "Voice"},
      {"a\"b*c/d<e>f\\g|h", "a_b_c_d_e_f_g_h"},
      {std::string("tab\there\x01\x7f", 10), "tab_here_\x7f"},
      {"Flûte ピアノ", "Flûte ピアノ"},
      {"..", "Voice"},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeFileName(c.name, "Voice"), c.result) << c.name;
  // The fallback name comes from the caller.
  EXPECT_EQ(SanitizeFileName("...", "Performance"), "Performance");
}

// The split happens at the last `/` or `\`. `EndsWith` is case-sensitive, and a text shorter than
// the suffix never matches.
TEST(ParentFolderOf, IsTheTextBeforeTheLastSeparator) {
  EXPECT_EQ(ParentFolderOf("Bass/Sub/x.twv"), "Bass/Sub");
  EXPECT_EQ(ParentFolderOf("x.twv"), "");
  EXPECT_EQ(ParentFolderOf("A\\b.twv"), "A");
  EXPECT_EQ(ParentFolderOf(""), "");
  EXPECT_TRUE(EndsWith("p.json", ".json"));
  EXPECT_FALSE(EndsWith("p.JSON", ".json"));
  EXPECT_FALSE(EndsWith("json", ".json"));
}

}  // namespace
}  // namespace tarn
