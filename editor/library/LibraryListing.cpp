/*
 * Finds preset files by a breadth-first scan and turns them into sorted JSON entries for menus,
 * and reads such entries back into PresetLibraryEntry records together with the comparisons that
 * order them. ScanPresetFolder yields ScannedPresetFile records, which ListFiles sorts by library
 * path, filters and converts to {"name", "path"} objects. ParseLibraryEntries goes the other way,
 * and LessPresetEntry with CompareFoldedNames gives the stepping order. The visited set and the
 * queue exist only for the length of one scan call.
 */
#include "editor/library/LibraryListing.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <utility>

#include "core/base/FileIo.h"
#include "editor/library/LibraryPaths.h"
#include "patch/InitPerformances.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

// A missing member or one that is not a string reads as a shared static empty string; returning a
// reference avoids a copy, and the static outlives every caller.
const std::string& StringMember(const nlohmann::json& object, const char* key) {
  static const std::string kNone;
  const auto member = object.find(key);
  return member != object.end() && member->is_string() ? member->get_ref<const std::string&>() : kNone;
}

// The byte is unsigned, so UTF-8 bytes above 0x7F compare above every ASCII letter.
unsigned char FoldAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// The scan's files as sorted entries; skip names the files left out.
template <typename Skip>
nlohmann::json ListFiles(const fs::path& folder, std::string_view extension, Skip skip) {
  std::vector<ScannedPresetFile> files = ScanPresetFolder(folder, {extension});
  std::sort(files.begin(), files.end(),
            [](const ScannedPresetFile& a, const ScannedPresetFile& b) { return a.libraryPath < b.libraryPath; });
  nlohmann::json entries = nlohmann::json::array();
  for (ScannedPresetFile& file : files) {
    if (skip(file.libraryPath)) continue;
    nlohmann::json entry = nlohmann::json::object();
    entry["name"] = PresetDisplayName(file.file);
    entry["path"] = std::move(file.libraryPath);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

bool MarkFolderVisited(std::unordered_set<std::string>& visited, const fs::path& folder) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  // Two routes to the same folder, for example through a link, give the same canonical key, so the
  // second insert reports false and the folder is not queued again.
  return visited.insert(PathToUtf8(ec ? folder : canonical)).second;
}

bool HasPresetExtension(const fs::path& path, std::initializer_list<std::string_view> extensions) {
  std::string extension = PathToUtf8(path.extension());
  // The list must already be lower case; folding here makes ".TWV" match ".twv".
  for (char& c : extension) c = static_cast<char>(FoldAscii(c));
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::string JoinRelativePath(std::string_view parent, std::string_view name) {
  std::string joined(parent);
  // An empty parent stands for the scanned folder itself, so a top-level file keeps its bare name
  // and "Bass" plus "Fat.twv" gives "Bass/Fat.twv".
  if (!joined.empty()) joined += '/';
  joined += name;
  return joined;
}

std::vector<ScannedPresetFile> ScanPresetFolder(const fs::path& folder,
                                                std::initializer_list<std::string_view> extensions,
                                                std::size_t maxFolders) {
  std::vector<ScannedPresetFile> found;
  std::unordered_set<std::string> visited;
  std::deque<std::pair<fs::path, std::string>> queue;
  MarkFolderVisited(visited, folder);
  queue.emplace_back(folder, std::string());
  std::size_t taken = 0;
  // The limit counts every folder taken from the queue, the root included; with maxFolders 1 only
  // the top folder's own files are listed.
  while (!queue.empty() && taken < maxFolders) {
    // The pair is moved into locals before pop_front destroys the one in the queue.
    const auto [current, prefix] = std::move(queue.front());
    queue.pop_front();
    ++taken;
    std::error_code ec;
    fs::directory_iterator it(current, fs::directory_options::skip_permission_denied, ec);
    // A listing that fails part-way keeps what it read so far.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      const std::string name = PathToUtf8(entry.path().filename());
      std::error_code typeError;
      // is_directory follows links, so a linked folder is queued, and MarkFolderVisited stops
      // loops; an entry whose type cannot be read is skipped by the next branch.
      if (entry.is_directory(typeError)) {
        if (MarkFolderVisited(visited, entry.path())) queue.emplace_back(entry.path(), JoinRelativePath(prefix, name));
      } else if (!typeError && entry.is_regular_file(typeError) && HasPresetExtension(entry.path(), extensions)) {
        found.push_back({entry.path(), JoinRelativePath(prefix, name)});
      }
    }
  }
  return found;
}

nlohmann::json ListVoiceFiles(const fs::path& voicesFolder) {
  return ListFiles(voicesFolder, ".twv", [](const std::string&) { return false; });
}

nlohmann::json ListPerformanceFiles(const fs::path& performancesFolder) {
  return ListFiles(performancesFolder, ".twp", [](const std::string& libraryPath) {
    // This is a prefix test on the whole library path, so only the top-level folder is hidden, and
    // "Split/- Initialize/x.twp" is still listed.
    return libraryPath.starts_with(kInitPerformanceFolderPrefix);
  });
}

nlohmann::json BuiltinInitVoiceEntry() {
  return nlohmann::json{{"isBuiltin", true}, {"name", "Init"}, {"path", kBuiltinInitVoicePath}};
}

void ParseLibraryEntries(std::vector<PresetLibraryEntry>& list, const nlohmann::json& array) {
  list.clear();
  if (!array.is_array()) return;
  for (const nlohmann::json& element : array) {
    if (!element.is_object()) continue;
    PresetLibraryEntry entry;
    entry.path = StringMember(element, "path");
    entry.name = StringMember(element, "name");
    const auto builtin = element.find("isBuiltin");
    entry.isBuiltin = builtin != element.end() && builtin->is_boolean() && builtin->get<bool>();
    // An entry without a path is dropped, while an empty or missing name is kept as an empty
    // string.
    if (!entry.path.empty()) list.push_back(std::move(entry));
  }
}

bool LessByPath(const nlohmann::json& a, const nlohmann::json& b) {
  return StringMember(a, "path") < StringMember(b, "path");
}

int CompareFoldedNames(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char left = FoldAscii(a[i]);
    const unsigned char right = FoldAscii(b[i]);
    if (left != right) return left < right ? -1 : 1;
  }
  // Example: "Bass" sorts before "bass 2", while "Bass" and "bass" give 0, which makes
  // LessPresetEntry fall back to the path.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

bool LessPresetEntry(const PresetLibraryEntry& a, const PresetLibraryEntry& b) {
  // When exactly one side is built in, a is less only when a is the file, so every file comes
  // before every built-in.
  if (a.isBuiltin != b.isBuiltin) return !a.isBuiltin;
  const int names = CompareFoldedNames(a.name, b.name);
  return names != 0 ? names < 0 : a.path < b.path;
}

}  // namespace tarn
