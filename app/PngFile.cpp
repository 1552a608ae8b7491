/*
 * Checks the image and the target folder, forces every pixel opaque, encodes the picture as PNG in
 * memory with stb_image_write, then hands the bytes to WriteFileAtomically.
 */
#include "app/PngFile.h"

#include <stb_image_write.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/base/FileIo.h"

namespace tarn::app {

bool WritePngFile(const platform::RgbaImage& image, const std::filesystem::path& path, std::string& error) {
  // The height is clamped at 0 so the expected byte count can be computed before the sign check
  // below; an 800 by 600 image must carry 1,920,000 bytes.
  const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(std::max(image.height, 0)) * 4;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size) {
    error = "The window has no picture to save.";
    return false;
  }
  std::error_code exists;
  // A bare file name has no parent path, so the current folder is checked instead.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, exists)) {
    error = "The folder of the screenshot does not exist: " + PathToUtf8(folder);
    return false;
  }
  std::vector<uint8_t> pixels = image.pixels;
  // Every fourth byte is alpha; setting it to 255 on a copy leaves the caller's image as it was.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  std::string png;
  // stb hands the encoded bytes over in pieces; each piece is appended to png.
  const auto append = [](void* context, void* data, int length) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(length));
  };
  if (stbi_write_png_to_func(append, &png, image.width, image.height, 4, pixels.data(), image.width * 4) == 0 ||
      png.empty()) {
    error = "The screenshot could not be encoded as PNG.";
    return false;
  }
  return WriteFileAtomically(path, png, error);
}

}  // namespace tarn::app
