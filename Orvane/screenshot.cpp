#include "Orvane/screenshot.h"

#include <GL/glew.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "Orvane/base/debug.h"
#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/platform/Os.h"

#define ORVANE_UNIT "Orvane/core"

namespace {

// Only plain locals here: libpng's errors come back by longjmp. False when
// libpng reported an error (a short write, say).
bool WritePng(FILE* file, int width, int height, png_bytep* rows) {
  png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  CHECK(png_ptr);
  png_infop info_ptr = png_create_info_struct(png_ptr);
  CHECK(info_ptr);
  if (setjmp(png_jmpbuf(png_ptr)) != 0) {
    png_destroy_write_struct(&png_ptr, &info_ptr);
    return false;
  }
  png_init_io(png_ptr, file);
  png_set_IHDR(png_ptr, info_ptr, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png_ptr, info_ptr);
  png_write_image(png_ptr, rows);
  png_write_end(png_ptr, nullptr);
  png_destroy_write_struct(&png_ptr, &info_ptr);
  return true;
}

}  // namespace

bool ScreenshotTo(const std::string& path) {
  if (!window()->IsCreated() || !window()->GetOsData()) {
    WX_LOG(ORVANE_UNIT, "screenshot %s: the window is gone\n", path.c_str());
    return false;
  }
  const int width = window()->GetWidth(), height = window()->GetHeight();
  // libpng refuses an empty picture: leave no half-written file behind.
  if (width <= 0 || height <= 0) return false;
  // The picture first, so that a window that cannot give one leaves the file
  // at path as it was.
  std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
  if (!Os::ReadWindowPicture(window()->GetOsData(), width, height, pixels.data())) {
    WX_LOG(ORVANE_UNIT, "screenshot %s: the window's picture cannot be read\n", path.c_str());
    return false;
  }
  FILE* file = Os::OpenRegularFile(path, true);
  if (!file) return false;

  // The picture comes from the window, not from GL; scripts still find the
  // front buffer as their read buffer afterwards, as they always did.
  glReadBuffer(GL_FRONT);
  WX_LOG(ORVANE_UNIT, "screeny %dx%d\n", width, height);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int i = 0; i < height; ++i) rows[i] = &pixels[size_t(i) * size_t(width) * 4];

  const bool written = WritePng(file, width, height, rows.data());
  // A full disk may show only when the last buffered bytes go out.
  if (fclose(file) != 0 || !written) {
    // The game goes on; a broken picture would only mislead.
    remove(path.c_str());
    WX_LOG(ORVANE_UNIT, "screenshot %s could not be written\n", path.c_str());
    return false;
  }
  return true;
}
