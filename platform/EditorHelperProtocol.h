#pragma once
// The conversation between a plug-in and its editor helper over their
// socket: one JSON object per line, each way. Every object has "op".
//
// Plug-in to helper:
//   {"op":"open","parent":xid}          embed the editor window into parent
//   {"op":"load","html":text}           show the page
//   {"op":"eval","script":text[,"id":n]} run a script; with an id, answer evalResult
//   {"op":"bounds","x","y","width","height"} place the view (logical pixels)
//   {"op":"snapshot","id":n}             answer snapshotResult
//   {"op":"fileDialog","id":n,"mode":"open"|"save"|"folder","owner":xid,
//    "title","folder","name","extension","filters":[{"label","patterns":[...]}]}
//   {"op":"clipboardWrite","id":n,"text"} / {"op":"clipboardRead","id":n}
//   {"op":"forwardKey","id":n,"window":xid,"keyDown","code","key","keyCode",
//    "repeat","shift","ctrl","alt","meta"}
//   {"op":"quit"}
// Helper to plug-in:
//   {"op":"ready"}                        started, the view exists
//   {"op":"opened","window":xid}          embedded
//   {"op":"closed"}                       the window went with its parent; the helper ends
//   {"op":"parentSize","width","height","scale"[,"workWidth","workHeight"]} the parent's client size
//                                         and its screen's work area (physical), and its scale
//   {"op":"message","json":text}          the page posted a message
//   {"op":"loaded"} / {"op":"link","url"} / {"op":"log","line"}
//   {"op":"visibility","visible":bool}   the page went out of sight (its host hid it) or came back
//   {"op":"evalResult","id","result":text|null}
//   {"op":"snapshotResult","id","width","height","hex"} (no "hex" when none was taken)
//   {"op":"fileDialogResult","id","path":text|null}
//   {"op":"clipboardWriteResult","id","ok"} / {"op":"clipboardReadResult","id","ok","text"}
//   {"op":"forwardKeyResult","id","ok"}
// The helper answers every request that has an id with exactly one result
// carrying that id. File paths ("folder", "path") are Utf8NameFromBytes
// text (platform/Utf8.h), so that a name that is no UTF-8 arrives whole.

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarn::platform::helper_protocol {

// The descriptor the helper finds its end of the socket on.
inline constexpr int kHelperSocketFd = 3;
// The helper program's file name, beside the plug-in's library.
inline constexpr const char* kHelperProgramName = "tarnwick-editor-helper";
// The environment variable that gives the helper the host's process id: the
// helper ends when that process ends.
inline constexpr const char* kHostPidVariable = "TARNWICK_EDITOR_HOST_PID";

// One line of the conversation: compact JSON and a newline. Text that is not
// valid UTF-8 is sent with replacement characters rather than not at all.
inline std::string EncodeLine(const nlohmann::json& message) {
  std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  return line;
}

// A field of a received object, read only when it has the expected type
// (a line from the other side may carry anything): otherwise the default.
inline std::string Text(const nlohmann::json& message, const char* key) {
  const auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

inline long long Integer(const nlohmann::json& message, const char* key, long long otherwise = 0) {
  const auto found = message.find(key);
  if (found == message.end()) return otherwise;
  if (found->is_number_unsigned()) {
    const auto value = found->get<unsigned long long>();
    return value <= static_cast<unsigned long long>(LLONG_MAX) ? static_cast<long long>(value) : otherwise;
  }
  return found->is_number_integer() ? found->get<long long>() : otherwise;
}

// An integer that fits int, else the default.
inline int SmallInteger(const nlohmann::json& message, const char* key, int otherwise = 0) {
  const long long value = Integer(message, key, otherwise);
  return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : otherwise;
}

// Any finite number.
inline double Number(const nlohmann::json& message, const char* key, double otherwise) {
  const auto found = message.find(key);
  if (found == message.end() || !found->is_number()) return otherwise;
  const double value = found->get<double>();
  return std::isfinite(value) ? value : otherwise;
}

inline bool Flag(const nlohmann::json& message, const char* key) {
  const auto found = message.find(key);
  return found != message.end() && found->is_boolean() && found->get<bool>();
}

// Splits received bytes into lines.
class LineReader {
 public:
  void Append(const char* bytes, std::size_t count) { mBuffer.append(bytes, count); }
  // The next complete line without its newline; nothing when none is whole yet.
  std::optional<std::string> NextLine() {
    const std::size_t end = mBuffer.find('\n', std::max(mStart, mScanned));
    if (end == std::string::npos) {
      mScanned = mBuffer.size();
      return std::nullopt;
    }
    std::string line = mBuffer.substr(mStart, end - mStart);
    mStart = end + 1;
    mScanned = mStart;
    // Drop what was read once it is most of the buffer, not at every line.
    if (mStart > mBuffer.size() / 2) {
      mBuffer.erase(0, mStart);
      mScanned -= mStart;
      mStart = 0;
    }
    return line;
  }

 private:
  std::string mBuffer;
  std::size_t mStart = 0;    // where the next line begins
  std::size_t mScanned = 0;  // no newline between mStart and here
};

// Lowercase hexadecimal, for the few binary payloads (snapshots).
inline std::string ToHex(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(count * 2, '0');
  for (std::size_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

// False when text is not whole hexadecimal pairs.
inline bool FromHex(std::string_view text, std::string& bytes) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return false;
  bytes.resize(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace tarn::platform::helper_protocol
