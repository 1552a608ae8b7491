#pragma once
// The X11 clipboard (CLIPBOARD, not the primary selection) through GTK.
//
// X11 keeps no copy of the text: the process that wrote it serves it on
// request. So that copied text outlives the editor, Store() hands it to the
// desktop's clipboard manager (where one runs) before the process ends.

#include "platform/Clipboard.h"

namespace tarn::platform::gtk {

class GtkTextClipboard final : public Clipboard {
 public:
  // Reads run GTK's main loop until the text arrives.
  bool WriteText(std::string_view utf8) override;
  bool ReadText(std::string& utf8) override;
  // Asks the clipboard manager to keep what this process put on the
  // clipboard; call before the process ends.
  void Store();
};

}  // namespace tarn::platform::gtk
