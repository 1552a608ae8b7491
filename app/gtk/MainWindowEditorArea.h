#pragma once
// The part of the main window the editor fills, as the editor bridge sees
// its parent window: the area below the menu bar and the audio warning bar.
// Its "client area" is that area in physical pixels; resizing it resizes the
// main window by the same amount, so the bars keep their height.

#include <optional>

#include "platform/NativeWindows.h"

typedef struct _GtkWidget GtkWidget;

namespace tarn::app::gtk {

class MainWindowEditorArea final : public platform::NativeWindows {
 public:
  MainWindowEditorArea(GtkWidget* window, GtkWidget* area) : mWindow(window), mArea(area) {}

  // The main window's X11 id (the window is realised first): the handle
  // the editor is given as its parent. Only this handle is served.
  platform::NativeWindow Handle() const;

  std::optional<platform::PixelSize> ClientSize(platform::NativeWindow window) const override;
  float Scale(platform::NativeWindow window) const override;
  // At most the room LargestClientSize gives.
  bool ResizeClient(platform::NativeWindow window, platform::PixelSize size) override;
  bool SetMinimumClientSize(platform::NativeWindow window, platform::PixelSize size) override;
  // The work area of the main window's monitor less the bars and borders.
  std::optional<platform::PixelSize> LargestClientSize(platform::NativeWindow window) const override;

  // The largest client area the user can resize the window to (physical
  // pixels).
  void SetMaximumClientSize(platform::PixelSize size);

  // The bars and borders around the area: the window's size minus the
  // area's, in GTK's units.
  platform::PixelSize Frame() const;
  // GTK's units per physical pixel (GDK_SCALE, 1 on most X11 desktops).
  int GdkScale() const;

 private:
  bool Serves(platform::NativeWindow window) const { return window != platform::kNoWindow && window == Handle(); }

  GtkWidget* mWindow;
  GtkWidget* mArea;
  // The display's scale as last read, and when (main loop ms; -1: never).
  mutable float mScale = 1.0f;
  mutable long long mScaleReadAtMs = -1;
};

}  // namespace tarn::app::gtk
