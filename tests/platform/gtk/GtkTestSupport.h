#pragma once
// What the GTK tests share: GTK started once, waits that keep the main
// loop running, and pictures saved where a person can look at them.

#include <cairo.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/WebView.h"
#include "platform/gtk/GtkSession.h"
#include "tests/support/PageWait.h"

namespace tarn::test {

// Every test of this program needs GTK and an X display (the test command
// provides a private Xvfb).
class GtkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(platform::gtk::StartGtk(error)) << error;
  }
  template <typename Done>
  static bool WaitFor(Done done, int timeoutMs = 30000) {
    return platform::gtk::RunMainLoopUntil(done, timeoutMs);
  }
  // Keeps the main loop running for ms.
  static void Pump(int ms) {
    platform::gtk::RunMainLoopUntil([] { return false; }, ms);
  }
  // Lets the X server answer everything asked of it so far and handles
  // what it sent. A window hidden and shown again before the server's
  // unmap arrived would otherwise hear that late unmap as the window
  // being minimised, a change of its own that the test did not make.
  static void SettleDisplay() {
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending()) gtk_main_iteration();
  }
};

// The folder for pictures the tests leave behind, inside the build folder.
inline std::filesystem::path ArtefactDir() {
  const std::filesystem::path dir = TARN_TEST_ARTEFACT_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

inline bool SavePng(const platform::RgbaImage& image, const std::filesystem::path& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
      const unsigned a = p[3];
      auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// The RGBA pixel at (x, y).
struct Rgba {
  int r, g, b, a;
};
inline Rgba PixelAt(const platform::RgbaImage& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace tarn::test
