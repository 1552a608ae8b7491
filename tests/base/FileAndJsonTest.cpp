#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/SteadyClock.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(FileIo, MissingFileIsReportedWithItsUtf8Path) {
  test::TempDir dir;
  const auto path = dir.Path() / u8"Stimme \u00e4.twv";
  const std::string utf8 = dir.Path().string() + "/Stimme \xC3\xA4.twv";
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(ReadFileBytes(path, bytes, error));
  EXPECT_EQ(error, "Failed to open file: " + utf8);
  nlohmann::json value;
  EXPECT_FALSE(ReadJsonFile(path, value, error));
  EXPECT_EQ(error, "Failed to open file: " + utf8);
}

// File names are bytes; their text is UTF-8 that names them exactly. Bytes
// that are no UTF-8, and characters of the private-use range that carries
// them, become one private-use character per byte.
TEST(FileIo, EveryFileNameHasUtf8TextThatNamesItExactly) {
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"Fat Bass.twv", "Fat Bass.twv"},
      {"B\xC3\xA4sse \xE2\x9C\x93", "B\xC3\xA4sse \xE2\x9C\x93"},   // UTF-8 stays
      {"B\xE4sse", "B\uEFE4sse"},                                       // Latin-1
      {"b\xff\xfe.twv", "b\uEFFF\uEFFE.twv"},
      {"\xC3", "\uEFC3"},                                               // cut short
      {"\xC0\xAF", "\uEFC0\uEFAF"},                                     // overlong
      {"\xED\xA0\x80", "\uEFED\uEFA0\uEF80"},                          // a surrogate
      {"\xEE\xBE\x80", "\uEFEE\uEFBE\uEF80"},                          // U+EF80 itself
      {"\xEE\xBD\xBF", "\xEE\xBD\xBF"},                                // U+EF7F, outside the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathToUtf8(std::filesystem::path(c.name)), c.text);
    EXPECT_EQ(Utf8ToPath(c.text).native(), c.name);
    EXPECT_EQ(PathToUtf8(std::filesystem::path("/a/" + c.name + "/z")), "/a/" + c.text + "/z");
  }
}

// JSON from outside nests at most 256 deep; brackets inside strings do not
// count, and a nesting deep enough to overflow the library's stack is
// refused, not parsed.
TEST(JsonIo, TextNestedDeeperThanTheLimitIsRefused) {
  const auto nested = [](int depth, std::string inner = "0") {
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_FALSE(ParseJsonText(nested(kMaxJsonDepth)).is_discarded());
  EXPECT_TRUE(ParseJsonText(nested(kMaxJsonDepth + 1)).is_discarded());
  EXPECT_TRUE(ParseJsonText(nested(200000)).is_discarded());
  EXPECT_TRUE(ParseJsonText(R"({"a":)" + nested(200000, R"({"b":1})") + "}").is_discarded());
  const std::string brackets = R"({"text":"[[[[{{{{\"[[[["})";
  const nlohmann::json withBrackets = ParseJsonText(nested(kMaxJsonDepth - 1, brackets));
  ASSERT_FALSE(withBrackets.is_discarded()) << "strings hold brackets freely";
  EXPECT_EQ(withBrackets.flatten().begin().value(), "[[[[{{{{\"[[[[");
  EXPECT_TRUE(ParseJsonText("{\"a\":").is_discarded());
  EXPECT_EQ(ParseJsonText(R"({"a":[1,{"b":2}]})"), (nlohmann::json{{"a", {1, {{"b", 2}}}}}));
}

// A JSON file is read up to 1 MiB; a larger one is refused without being
// read (the limit is its size on disk, whatever it holds).
TEST(JsonIo, FilesAboveTheLimitAreRefusedUnread) {
  test::TempDir dir;
  const auto path = dir.Path() / "map.twm";
  // An empty array padded with blanks to the size.
  const auto array = [](std::size_t size) {
    std::string text(size, ' ');
    text.front() = '[';
    text.back() = ']';
    return text;
  };
  WriteText(path, array(kMaxJsonFileBytes));
  nlohmann::json value;
  std::string error;
  EXPECT_TRUE(ReadJsonFile(path, value, error)) << error;
  WriteText(path, array(kMaxJsonFileBytes + 1));
  EXPECT_FALSE(ReadJsonFile(path, value, error));
  EXPECT_EQ(error, "Failed to read file: " + PathToUtf8(path) + " (1048577 bytes, more than the 1048576 it may hold)");
  EXPECT_FALSE(ReadJsonFile(path, value, error, 1000));
  EXPECT_EQ(error, "Failed to read file: " + PathToUtf8(path) + " (1048577 bytes, more than the 1000 it may hold)");
}

TEST(FileIo, EmptyFileReadsAsNoBytesButIsNoJson) {
  test::TempDir dir;
  const auto path = dir.Path() / "empty.json";
  WriteText(path, "");
  std::vector<uint8_t> bytes{1, 2, 3};
  std::string error;
  EXPECT_TRUE(ReadFileBytes(path, bytes, error));
  EXPECT_TRUE(bytes.empty());
  nlohmann::json value;
  EXPECT_FALSE(ReadJsonFile(path, value, error));
  EXPECT_EQ(error, "Failed to parse JSON: " + path.string());
}

TEST(FileIo, CommentsAndTruncatedJsonAreRefused) {
  test::TempDir dir;
  for (const char* text : {"{\"a\": 1 // note\n}", "{\"a\": [1, 2", "{'a': 1}"}) {
    const auto path = dir.Path() / "bad.json";
    WriteText(path, text);
    nlohmann::json value = 7;
    std::string error;
    EXPECT_FALSE(ReadJsonFile(path, value, error)) << text;
    EXPECT_EQ(error, "Failed to parse JSON: " + path.string());
    EXPECT_EQ(value, 7) << "a refused document leaves the value as it was";
  }
}

TEST(FileIo, ReadsBytesExactly) {
  test::TempDir dir;
  const auto path = dir.Path() / "bank.syx";
  WriteText(path, std::string("\xF0\x43\x00\xF7", 4));
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ReadFileBytes(path, bytes, error));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xF0, 0x43, 0x00, 0xF7}));
}

TEST(JsonIo, TolerantAccessors) {
  const auto number = nlohmann::json(5);
  EXPECT_EQ(GetJsonObject(number, "a"), nlohmann::json::object());
  EXPECT_EQ(GetJsonString(number, "a", "dflt"), "dflt");

  const auto doc = nlohmann::json::parse(R"({"name": 3, "title": "x", "inner": {"k": 1}, "list": []})");
  EXPECT_EQ(GetJsonString(doc, "name", "dflt"), "dflt");
  EXPECT_EQ(GetJsonString(doc, "title", "dflt"), "x");
  EXPECT_EQ(GetJsonString(doc, "missing", "dflt"), "dflt");
  EXPECT_EQ(GetJsonObject(doc, "inner"), nlohmann::json::parse(R"({"k": 1})"));
  EXPECT_EQ(GetJsonObject(doc, "list"), nlohmann::json::object());
}

TEST(JsonIo, MemberAndNumberLookups) {
  const auto doc = nlohmann::json::parse(R"({"n": 2.5, "s": "x", "z": null})");
  ASSERT_NE(FindJsonMember(doc, "s"), nullptr);
  EXPECT_EQ(*FindJsonMember(doc, "s"), "x");
  EXPECT_NE(FindJsonMember(doc, "z"), nullptr) << "a null member is still there";
  EXPECT_EQ(FindJsonMember(doc, "missing"), nullptr);
  EXPECT_EQ(FindJsonMember(nlohmann::json::array({1}), "s"), nullptr);
  ASSERT_NE(FindJsonNumber(doc, "n"), nullptr);
  EXPECT_EQ(FindJsonNumber(doc, "n")->get<double>(), 2.5);
  EXPECT_EQ(FindJsonNumber(doc, "s"), nullptr);
  EXPECT_EQ(FindJsonNumber(nlohmann::json(3), "n"), nullptr);
}

TEST(JsonIo, IntegerInRangeTakesOnlyIntegersWrittenAsSuch) {
  struct Case {
    const char* text;
    bool accepted;
    int64_t value;
  };
  const Case cases[] = {
      {"-3", true, -3},   {"7", true, 7},       {"-4", false, 0},       {"8", false, 0},
      {"7.0", false, 0},  {"7e0", false, 0},    {"\"7\"", false, 0},    {"true", false, 0},
      {"null", false, 0}, {"18446744073709551615", false, 0},
  };
  for (const Case& c : cases) {
    int64_t out = 0;
    EXPECT_EQ(JsonIntegerInRange(nlohmann::json::parse(c.text), -3, 7, out), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(out, c.value) << c.text;
    }
  }
}

TEST(JsonIo, WritesIndentedSortedWithFinalNewlineAndCreatesFolders) {
  test::TempDir dir;
  const auto path = dir.Path() / "a" / "b" / "prefs.json";
  nlohmann::json value;
  value["zeta"] = 1;
  value["alpha"] = {{"y", true}, {"x", "s"}};
  std::string error;
  ASSERT_TRUE(WriteJsonFile(path, value, error)) << error;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes, error));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text, "{\n  \"alpha\": {\n    \"x\": \"s\",\n    \"y\": true\n  },\n  \"zeta\": 1\n}\n");
  // Nothing but the file itself is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(FileIo, FailedWriteKeepsTheOldFile) {
  // The write runs in a child process whose files may not grow past one
  // byte, a limit that holds for root too; with SIGXFSZ ignored the write
  // fails with an error instead of ending the process.
  test::TempDir dir;
  const auto path = dir.Path() / "keep.json";
  WriteText(path, "old");
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1, 1};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    std::string error;
    const bool written = WriteFileAtomically(path, "new and longer", error);
    if (::write(pipeFds[1], error.data(), error.size()) != static_cast<ssize_t>(error.size())) ::_exit(3);
    ::_exit(written ? 1 : 0);
  }
  ::close(pipeFds[1]);
  std::string error;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write was reported as done";
  EXPECT_EQ(error.rfind("Failed to write file: " + path.string(), 0), 0u) << error;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes, error));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// A batch puts nothing in place before its commit, then every file it
// could write whole, and leaves no temporary file behind either way.
TEST(FileIo, ABatchPutsItsFilesInPlaceTogetherAtItsCommit) {
  test::TempDir dir;
  const auto readBack = [](const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    return ReadFileBytes(path, bytes, error) ? std::string(bytes.begin(), bytes.end()) : "(" + error + ")";
  };
  const auto entries = [&dir] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
      if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), dir.Path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  std::filesystem::create_directories(dir.Path() / "taken");
  {
    AtomicFileBatch abandoned;
    std::string error;
    ASSERT_TRUE(abandoned.Add(dir.Path() / "never.twv", "x", error)) << error;
  }
  EXPECT_TRUE(entries().empty()) << "an abandoned batch leaves nothing";

  AtomicFileBatch batch;
  std::string error;
  ASSERT_TRUE(batch.Add(dir.Path() / "Voices" / "Bass" / "one.twv", "first", error)) << error;
  EXPECT_FALSE(batch.Add(dir.Path() / "taken", "a folder stands there", error));
  EXPECT_EQ(error, "Failed to write file: " + (dir.Path() / "taken").string() + " (is a folder)");
  ASSERT_TRUE(batch.Add(dir.Path() / "two.twv", std::string(100000, 'b'), error)) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "two.twv"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Voices" / "Bass" / "one.twv"));

  EXPECT_EQ(batch.Commit(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(readBack(dir.Path() / "Voices" / "Bass" / "one.twv"), "first");
  EXPECT_EQ(readBack(dir.Path() / "two.twv"), std::string(100000, 'b'));
  EXPECT_EQ(entries(), (std::vector<std::string>{"Voices/Bass/one.twv", "two.twv"}));
}

// The unit is milliseconds: the time between two readings, against the
// standard steady clock read around each of them (a loaded machine may take
// any time between the calls).
TEST(SteadyClock, MeasuresElapsedMilliseconds) {
  using std::chrono::steady_clock;
  const auto beforeFirst = steady_clock::now();
  const int64_t first = SteadyNowMs();
  const auto afterFirst = steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto beforeSecond = steady_clock::now();
  const int64_t elapsed = SteadyNowMs() - first;
  const auto afterSecond = steady_clock::now();
  const auto ms = [](steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  // Each reading is cut to whole milliseconds: up to one less or more.
  EXPECT_GT(static_cast<double>(elapsed), ms(beforeSecond - afterFirst) - 1.0);
  EXPECT_LT(static_cast<double>(elapsed), ms(afterSecond - beforeFirst) + 1.0);
}

}  // namespace
}  // namespace tarn
