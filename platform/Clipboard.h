#pragma once
// The system clipboard, for text. Text crosses this interface as UTF-8.

#include <string>
#include <string_view>

namespace tarn::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Puts text on the clipboard (an empty text too). False when the
  // clipboard could not be taken or the text is not valid UTF-8; the
  // clipboard then holds what it held before.
  virtual bool WriteText(std::string_view utf8) = 0;
  // The clipboard's text. False, with text empty, when the clipboard holds
  // no text (or an empty one) or cannot be read.
  virtual bool ReadText(std::string& utf8) = 0;
};

}  // namespace tarn::platform
