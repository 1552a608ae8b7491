/*
 * Writes presets from a bulk import into library folders and names them. WriteSlotFile puts the
 * new file in place before DeleteOtherSlotFiles sweeps the slot's older files, so a failed write
 * leaves the slot's old file. UniqueImportName keeps a per-import registry keyed by the
 * ASCII-lowercased name. FilesEqual compares two files byte for byte.
 */
#include "editor/library/SlotFiles.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

// Deletes the slot's files other than keep; stops at a listing that fails
// part-way (the slot then keeps an old file beside the new one).
void DeleteOtherSlotFiles(const fs::path& folder, std::string_view slotPrefix, std::string_view extension,
                          const std::string& keep) {
  std::error_code ec;
  std::vector<fs::path> doomed;
  fs::directory_iterator it(folder, ec);
  // The loop stops at the first increment error; the files already collected are still removed.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // An entry whose type cannot be read counts as not a regular file and is skipped.
    if (!it->is_regular_file(typeError)) continue;
    const fs::path& path = it->path();
    if (PathToUtf8(path.extension()) != extension) continue;
    const std::string name = PathToUtf8(path.filename());
    // The prefix test is byte-wise and case-sensitive: "I01 Brass.twv" matches "I01 ", "i01
    // Brass.twv" does not.
    if (name == keep || !name.starts_with(slotPrefix)) continue;
    doomed.push_back(path);
  }
  if (ec) Log("PresetLibrary: listing %s failed (%s)", PathToUtf8(folder).c_str(), ec.message().c_str());
  // Removal waits until the listing is done, so the folder does not change while it is iterated.
  for (const fs::path& path : doomed) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

}  // namespace

bool WriteSlotFile(const fs::path& folder, std::string_view slotPrefix, std::string_view baseName,
                   std::string_view extension, const nlohmann::json& value, std::string& error) {
  const std::string fileName = std::string(baseName) + std::string(extension);
  if (!WriteJsonFile(folder / Utf8ToPath(fileName), value, error)) return false;
  DeleteOtherSlotFiles(folder, slotPrefix, extension, fileName);
  return true;
}

std::string UniqueImportName(ImportNameRegistry& registry, const std::string& name, const VoiceParams* voice,
                             bool& duplicate) {
  std::string key = name;
  // Only ASCII A-Z is folded; bytes of multi-byte UTF-8 letters stay, so "É" and "é" give
  // different keys.
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::vector<ImportNameRecord>& records = registry[key];
  duplicate = false;
  if (voice != nullptr) {
    for (const ImportNameRecord& record : records) {
      if (record.hasVoice && record.voice.values == voice->values) {
        duplicate = true;
        return name;
      }
    }
  }
  ImportNameRecord record;
  record.hasVoice = voice != nullptr;
  if (voice != nullptr) record.voice = *voice;
  records.push_back(record);
  // Example: "Brass" then "BRASS" with a different voice give "Brass" and "BRASS (2)"; a third use
  // gives "(3)". A null voice is never a duplicate and always adds a record.
  if (records.size() == 1) return name;
  return name + " (" + std::to_string(records.size()) + ")";
}

bool FilesEqual(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const std::uintmax_t sizeA = fs::file_size(a, ec);
  if (ec) return false;
  const std::uintmax_t sizeB = fs::file_size(b, ec);
  if (ec || sizeA != sizeB) return false;
  std::ifstream inA(a, std::ios::binary);
  std::ifstream inB(b, std::ios::binary);
  if (!inA.is_open() || !inB.is_open()) return false;
  std::array<char, 16384> bufferA;
  std::array<char, 16384> bufferB;
  while (true) {
    inA.read(bufferA.data(), bufferA.size());
    inB.read(bufferB.data(), bufferB.size());
    // A short last read sets eof and fail but not bad, so only a real read error returns here.
    if (inA.bad() || inB.bad()) return false;
    const std::streamsize count = inA.gcount();
    if (count != inB.gcount() || !std::equal(bufferA.begin(), bufferA.begin() + count, bufferB.begin())) return false;
    // Both must reach the end in the same round; a file whose size is a multiple of the buffer
    // sets no eof until a further read with counts of 0.
    if (inA.eof() || inB.eof()) return inA.eof() && inB.eof();
  }
}

}  // namespace tarn
