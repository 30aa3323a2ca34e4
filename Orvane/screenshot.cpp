#include "Orvane/screenshot.h"

#include <GL/glew.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "Orvane/debug.h"
#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"

#define ORVANE_UNIT "Orvane/core"

namespace {

// Kept free of C++ objects: a libpng error comes back here by longjmp.
void WritePng(FILE* file, int width, int height, png_bytep* rows) {
  png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  CHECK(png_ptr);
  png_infop info_ptr = png_create_info_struct(png_ptr);
  CHECK(info_ptr);
  if (setjmp(png_jmpbuf(png_ptr)) != 0) {
    FailCheck(ORVANE_UNIT, __LINE__, "!setjmp(png_jmpbuf(png_ptr))");
  }
  png_init_io(png_ptr, file);
  png_set_IHDR(png_ptr, info_ptr, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png_ptr, info_ptr);
  png_write_image(png_ptr, rows);
  png_write_end(png_ptr, nullptr);
  png_destroy_write_struct(&png_ptr, &info_ptr);
}

}  // namespace

bool ScreenshotTo(const std::string& path) {
  WexelWindow* w = window();
  if (!w || !w->IsCreated() || w->GetWidth() <= 0 || w->GetHeight() <= 0) return false;
  const int width = w->GetWidth(), height = w->GetHeight();

  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;

  glReadBuffer(GL_FRONT);
  WX_LOG(ORVANE_UNIT, "screeny %dx%d\n", width, height);

  const size_t row_bytes = size_t(width) * 4;
  std::vector<unsigned char> pixels(row_bytes * size_t(height));
  // GL rows run bottom to top, PNG rows top to bottom.
  std::vector<png_bytep> rows(height);
  for (int i = 0; i < height; ++i) rows[i] = &pixels[size_t(height - 1 - i) * row_bytes];

  // Tightly packed rows whatever the script set, so the read fits the buffer.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  glPopClientAttrib();

  WritePng(file, width, height, rows.data());
  fclose(file);
  return true;
}
