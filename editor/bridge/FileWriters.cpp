/*
 * Both writers go through WriteBinaryFile, which makes sure the target's folder exists and then
 * hands the bytes to WriteFileAtomically; the JSON writer only formats the text first.
 */
#include "editor/bridge/FileWriters.h"

#include <string_view>
#include <system_error>

#include "core/base/FileIo.h"

namespace tarn::editor {

namespace {

bool MakeParentFolder(const std::filesystem::path& path, std::string& error) {
  if (!path.has_parent_path()) return true;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // Success of create_directories is not enough: the parent must also be a directory, so a file
  // already standing at that path is reported as a failure.
  if (!ec && std::filesystem::is_directory(path.parent_path(), ec)) return true;
  error = "Failed to create destination folder: " + PathToUtf8(path.parent_path());
  return false;
}

}  // namespace

bool WriteBinaryFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size, std::string& error) {
  if (!MakeParentFolder(path, error)) return false;
  // A null data pointer is written as zero bytes, whatever size says.
  const std::string_view bytes(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
  std::string writerError;
  if (WriteFileAtomically(path, bytes, writerError)) return true;
  error = writerError;
  return false;
}

bool WriteJsonDocument(const std::filesystem::path& path, const nlohmann::json& value, std::string& error) {
  // nlohmann's objects keep their keys sorted; non-ASCII stays UTF-8, and
  // invalid UTF-8 in a string is replaced rather than thrown.
  std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  return WriteBinaryFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
}

}  // namespace tarn::editor
