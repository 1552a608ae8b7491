/*
 * Parses a text script of timed events into host events. Each line holds a time, an event word and
 * its arguments; "#" starts a comment and blank lines are skipped. ParseMidiScript splits the text
 * into lines and words, ParseLine reads one line with the number, time and channel helpers, and
 * the first bad line stops parsing with its number and reason. Only on success does the result
 * replace the caller's script, with events stably sorted by frame and an end frame from an "end"
 * line or one second after the last event.
 */
#include "core/plugin/MidiScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace tarn {

namespace {

// True when strtol/strtod stopped at the end of the word: a word such as
// "1\0xyz" (a NUL inside) or "12abc" is no number.
bool ReadWhole(const std::string& word, const char* end) { return !word.empty() && end == word.data() + word.size(); }

// Values outside low..high are refused, so the cast to int cannot overflow.
bool ParseInt(const std::string& word, int low, int high, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(word.c_str(), &end, 10);
  if (!ReadWhole(word, end) || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Plain decimal only: strtod would also read hexadecimal ("0x10" as 16),
// "inf" and "nan".
bool IsDecimal(const std::string& word) {
  // Only the characters are checked here; a malformed mix such as "1e+" or "--1" is refused by the
  // whole-word check in ParseDouble.
  return word.find_first_not_of("0123456789+-.eE") == std::string::npos;
}

bool ParseDouble(const std::string& word, double& value) {
  if (!IsDecimal(word)) return false;
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  // isfinite refuses an overflow such as "1e999", which strtod returns as infinity.
  return ReadWhole(word, end) && std::isfinite(value);
}

// The word in quotes for a message, control bytes (a NUL among them) shown
// as \xNN so that the message prints whole.
std::string Quoted(const std::string& word) {
  // Bytes 0x00..0x1F and 0x7F are escaped: a tab shows as \x09.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out + "'";
}

enum class TimeResult { kOk, kBad, kTooLate };

TimeResult ParseTime(const std::string& word, double sampleRate, int64_t& frame) {
  // A trailing 'f' marks a frame count of digits only: "480f" is frame 480, while a sign or
  // decimal point makes it bad.
  if (!word.empty() && word.back() == 'f') {
    const std::string digits = word.substr(0, word.size() - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return TimeResult::kBad;
    errno = 0;
    const long long parsed = std::strtoll(digits.c_str(), nullptr, 10);
    // Overflowing long long and going past kMaxScriptFrame both report out of range, not bad.
    if (errno == ERANGE || parsed > kMaxScriptFrame) return TimeResult::kTooLate;
    frame = parsed;
    return TimeResult::kOk;
  }
  double seconds = 0.0;
  // Otherwise the word is seconds, rounded to the nearest frame: 0.5 at 48000 Hz is frame 24000.
  // Negative times are bad.
  if (!ParseDouble(word, seconds) || seconds < 0.0) return TimeResult::kBad;
  if (seconds > kMaxScriptSeconds) return TimeResult::kTooLate;
  frame = std::llround(seconds * sampleRate);
  return TimeResult::kOk;
}

// The optional channel word (1..16) as 0..15.
bool ParseChannel(const std::vector<std::string>& words, std::size_t at, int& channel) {
  channel = 0;
  // No channel word means channel 1, stored as 0; more than one word after the arguments is
  // refused.
  if (words.size() <= at) return true;
  if (words.size() > at + 1 || !ParseInt(words[at], 1, 16, channel)) return false;
  --channel;
  return true;
}

bool ParseLine(const std::vector<std::string>& words, double sampleRate, MidiScript& script, std::string& why) {
  int64_t frame = 0;
  switch (ParseTime(words[0], sampleRate, frame)) {
    case TimeResult::kOk: break;
    case TimeResult::kBad: why = "bad time " + Quoted(words[0]); return false;
    case TimeResult::kTooLate: why = "time out of range " + Quoted(words[0]); return false;
  }
  if (words.size() < 2) {
    why = "missing event";
    return false;
  }
  const std::string& kind = words[1];
  HostEvent event;
  event.frame = frame;
  int a = 0;
  int b = 0;
  int channel = 0;
  // channel is read when the lambda runs, after ParseChannel has set it, and ORed into the status
  // byte's low nibble.
  auto midi = [&](int status, int data1, int data2) {
    event.kind = HostEvent::Kind::kMidi;
    event.midi.status = static_cast<uint8_t>(status | channel);
    event.midi.data1 = static_cast<uint8_t>(data1);
    event.midi.data2 = static_cast<uint8_t>(data2);
    script.events.push_back(event);
    return true;
  };
  // Each condition is tried left to right, so a known kind with bad arguments falls through to the
  // final "cannot read event" message.
  if (kind == "on" && words.size() >= 4 && ParseInt(words[2], 0, 127, a) && ParseInt(words[3], 0, 127, b) &&
      ParseChannel(words, 4, channel)) {
    return midi(0x90, a, b);
  }
  if (kind == "off" && words.size() >= 3 && ParseInt(words[2], 0, 127, a) && ParseChannel(words, 3, channel)) {
    return midi(0x80, a, 0);
  }
  if (kind == "cc" && words.size() >= 4 && ParseInt(words[2], 0, 127, a) && ParseInt(words[3], 0, 127, b) &&
      ParseChannel(words, 4, channel)) {
    return midi(0xB0, a, b);
  }
  if (kind == "bend" && words.size() >= 3 && ParseInt(words[2], -8192, 8191, a) && ParseChannel(words, 3, channel)) {
    // The signed bend is shifted to 0..16383 and split into low and high seven bits: -8192 gives
    // 0,0; 0 gives 0,64; 8191 gives 127,127.
    const int value = a + 8192;
    return midi(0xE0, value & 0x7F, value >> 7);
  }
  if (kind == "pressure" && words.size() >= 3 && ParseInt(words[2], 0, 127, a) && ParseChannel(words, 3, channel)) {
    return midi(0xD0, a, 0);
  }
  // Exactly an index 0..319 and a real value, with no channel; HeadlessHost converts the value to
  // normalized when it delivers it.
  if (kind == "param" && words.size() == 4 && ParseInt(words[2], 0, 319, a) && ParseDouble(words[3], event.paramValue)) {
    event.kind = HostEvent::Kind::kParam;
    event.paramIndex = a;
    script.events.push_back(event);
    return true;
  }
  if (kind == "sysex" && words.size() >= 3) {
    event.kind = HostEvent::Kind::kSysEx;
    for (std::size_t i = 2; i < words.size(); ++i) {
      char* end = nullptr;
      // Each byte is one or two hexadecimal digits: "F0" is 240, and "100" or "-1" is refused.
      const long byte = std::strtol(words[i].c_str(), &end, 16);
      if (words[i].size() > 2 || !ReadWhole(words[i], end) || byte < 0 || byte > 255) {
        why = "bad byte " + Quoted(words[i]);
        return false;
      }
      event.bytes.push_back(static_cast<uint8_t>(byte));
    }
    script.events.push_back(event);
    return true;
  }
  if (kind == "end" && words.size() == 2) {
    // The end frame is set by the line; a later end line overrides an earlier one.
    script.endFrame = frame;
    return true;
  }
  why = "cannot read event " + Quoted(kind);
  return false;
}

}  // namespace

bool ParseMidiScript(const std::string& text, double sampleRate, MidiScript& script, std::string& error) {
  MidiScript parsed;
  bool hasEnd = false;
  // Editors on some systems begin a UTF-8 text file with a byte-order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The mark is removed only at the very start of the text.
  std::istringstream lines(text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::size_t hash = line.find('#');
    // Everything from the first "#" on is dropped, so no word can contain "#".
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream wordStream(line);
    std::vector<std::string> words;
    for (std::string word; wordStream >> word;) words.push_back(word);
    if (words.empty()) continue;
    std::string why;
    // The count includes blank and comment lines, so the reported number matches the file.
    if (!ParseLine(words, sampleRate, parsed, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    if (words.size() >= 2 && words[1] == "end") hasEnd = true;
  }
  // A script with only an end line is accepted and renders silence up to it.
  if (parsed.events.empty() && !hasEnd) {
    error = "nothing to render: the script has no events";
    return false;
  }
  if (!hasEnd) {
    int64_t last = 0;
    for (const HostEvent& event : parsed.events) last = std::max(last, event.frame);
    // Without an end line, rendering runs one second past the last event: a last event at 96000 at
    // 48000 Hz ends at 144000.
    parsed.endFrame = last + std::llround(sampleRate);
  }
  // The stable sort keeps events of equal time in file order; the end frame does not depend on
  // this order.
  std::stable_sort(parsed.events.begin(), parsed.events.end(),
                   [](const HostEvent& x, const HostEvent& y) { return x.frame < y.frame; });
  script = std::move(parsed);
  return true;
}

}  // namespace tarn
