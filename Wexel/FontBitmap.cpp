#include "Wexel/FontBitmap.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/FrameStyle.h"
#include "Wexel/GlObjects.h"
#include "Wexel/Image.h"
#include "Wexel/InputStream.h"
#include "Wexel/OpenGl.h"

static_assert(kAtlasFilter == GL_LINEAR, "the atlas filter is GL_LINEAR");

namespace {

const char kUnit[] = "Wexel/Font";

// Both sides of an atlas stay within what an Image may hold.
constexpr int kMaxAtlasSide = 8192;

// x += 0.2999878 * y: the outline leans right above the baseline.
constexpr FT_Matrix kItalicShear = {0x10000, 0x4ccc, 0, 0x10000};

// A glyph's coverage as FreeType rendered it, rows packed without gaps.
struct Glyph {
  std::vector<unsigned char> pixels;
  bool present = false;
};

// Copies the rendered bitmap; false for a pixel format we cannot use.
bool CopyBitmap(const FT_Bitmap& bitmap, std::vector<unsigned char>* out) {
  int width = static_cast<int>(bitmap.width), rows = static_cast<int>(bitmap.rows);
  if (width > kMaxAtlasSide || rows > kMaxAtlasSide) return false;
  out->assign(size_t(width) * rows, 0);
  if (width == 0 || rows == 0) return true;
  for (int y = 0; y < rows; ++y) {
    const unsigned char* src = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
    unsigned char* dst = out->data() + size_t(y) * width;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      memcpy(dst, src, width);
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      // Embedded one-bit strikes: full coverage or none.
      for (int x = 0; x < width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<unsigned char> SmearGlyphRows(const unsigned char* pixels, int width, int height,
                                          int extra) {
  int out_width = width + extra;
  std::vector<unsigned char> out(size_t(out_width) * height);
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = pixels + size_t(y) * width;
    unsigned char* dst = out.data() + size_t(y) * out_width;
    for (int x = 0; x < out_width; ++x) {
      int sum = 0;
      for (int k = std::max(0, x - extra); k <= std::min(x, width - 1); ++k) sum += src[k];
      dst[x] = static_cast<unsigned char>(std::min(sum, 255));
    }
  }
  return out;
}

int ClampFontPixelSize(int pixel_size) {
  return std::min(std::max(pixel_size, 0), kMaxFontPixelSize);
}

// ---- FontOutline ----

FontOutline::FontOutline(unsigned char* data, FT_FaceRec_* face) : face_(face), data_(data) {}

FontOutline::~FontOutline() {
  if (!bm_map_.empty()) ReportAssertionFailure(kUnit, 36, "bm_map->size() == 0");
  CloseFreeTypeFace(face_);
  free(data_);
}

FontOutline::Key FontOutline::MakeKey(int pixel_size, unsigned flags) {
  return Key(ClampFontPixelSize(pixel_size), flags & ~unsigned(kFontUnderline));
}

FontBitmap* FontOutline::AddRefBitmap(int pixel_size, unsigned flags) {
  Key key = MakeKey(pixel_size, flags);
  auto it = bm_map_.find(key);
  if (it != bm_map_.end()) {
    ++it->second->ref_count_;
    return it->second;
  }
  FontBitmap* bitmap = Rasterise(key.first, key.second);
  bm_map_[key] = bitmap;
  return bitmap;
}

void FontOutline::ReleaseBitmap(int pixel_size, unsigned flags) {
  Key key = MakeKey(pixel_size, flags);
  auto it = bm_map_.find(key);
  if (it == bm_map_.end()) ReportAssertionFailure(kUnit, 143, "bm_map->count(key) > 0");
  if (--it->second->ref_count_ == 0) {
    delete it->second;
    bm_map_.erase(it);
  }
}

FontBitmap* FontOutline::Rasterise(int pixel_size, unsigned flags) {
  int left[kFontBitmapChars] = {}, top[kFontBitmapChars] = {}, advance[kFontBitmapChars] = {};
  int right[kFontBitmapChars], bottom[kFontBitmapChars];
  std::fill(right, right + kFontBitmapChars, -1);
  std::fill(bottom, bottom + kFontBitmapChars, -1);
  std::vector<Glyph> glyphs(kFontBitmapChars);

  // The em square is 1.25 times the pixel size (size * 80 in 26.6 points at 72 dpi).
  bool sized = FT_Set_Char_Size(face_, 0, FT_F26Dot6(pixel_size) * 80, 0, 0) == 0;
  for (int c = 0; sized && c < kFontBitmapChars; ++c) {
    FT_UInt index = FT_Get_Char_Index(face_, c);
    if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) continue;
    FT_GlyphSlot slot = face_->glyph;
    if (flags & kFontItalic) FT_Outline_Transform(&slot->outline, &kItalicShear);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
    if (!CopyBitmap(slot->bitmap, &glyphs[c].pixels)) continue;
    glyphs[c].present = true;
    left[c] = slot->bitmap_left;
    top[c] = -slot->bitmap_top;
    right[c] = left[c] + static_cast<int>(slot->bitmap.width) - 1;
    bottom[c] = top[c] + static_cast<int>(slot->bitmap.rows) - 1;
    advance[c] = static_cast<int>(slot->advance.x / 64);
  }

  if (flags & kFontBold) {
    // One widening for the whole atlas, from its tallest glyph.
    int extra = 0;
    for (int c = 0; c < kFontBitmapChars; ++c) {
      if (glyphs[c].present) extra = std::max(extra, (bottom[c] - top[c]) / 30 + 1);
    }
    for (int c = 0; c < kFontBitmapChars; ++c) {
      if (!glyphs[c].present) continue;
      glyphs[c].pixels = SmearGlyphRows(glyphs[c].pixels.data(), right[c] - left[c] + 1,
                                        bottom[c] - top[c] + 1, extra);
      advance[c] += extra;
      right[c] += extra;
    }
  }

  // An empty glyph (the space) is still a glyph: it gets a buffer, if no bytes.
  static const unsigned char kEmpty = 0;
  const unsigned char* buffers[kFontBitmapChars];
  for (int c = 0; c < kFontBitmapChars; ++c) {
    if (!glyphs[c].present) buffers[c] = nullptr;
    else buffers[c] = glyphs[c].pixels.empty() ? &kEmpty : glyphs[c].pixels.data();
  }
  return new FontBitmap(buffers, left, top, right, bottom, advance);
}

FontOutline* LoadFontOutline(const InputStream& stream) {
  if (!stream->IsValid()) return nullptr;
  unsigned char* data = nullptr;
  int length = ReadWholeStream(stream, &data);
  FT_Face face = nullptr;
  if (data && OpenFreeTypeFace(data, length, &face) == 0) {
    // Faces that only hold bitmaps cannot be scaled to any size: refused.
    if (face->face_flags & FT_FACE_FLAG_SCALABLE) return new FontOutline(data, face);
    CloseFreeTypeFace(face);
  }
  free(data);
  return nullptr;
}

// ---- FontBitmap ----

FontBitmap::FontBitmap(const unsigned char* const glyphs[kFontBitmapChars], const int left[],
                       const int top[], const int right[], const int bottom[],
                       const int advance[])
    : ref_count_(1), texture_(nullptr), image_(nullptr), width_(64), height_(64) {
  std::fill(x_, x_ + kFontBitmapChars, -1);
  std::fill(y_, y_ + kFontBitmapChars, -1);
  std::copy(left, left + kFontBitmapChars, left_);
  std::copy(top, top + kFontBitmapChars, top_);
  std::copy(right, right + kFontBitmapChars, right_);
  std::copy(bottom, bottom + kFontBitmapChars, bottom_);
  std::copy(advance, advance + kFontBitmapChars, advance_);

  bool has_glyph[kFontBitmapChars];
  for (int c = 0; c < kFontBitmapChars; ++c) {
    has_glyph[c] = glyphs[c] != nullptr && CellWidth(c) >= 0 && CellHeight(c) >= 0;
  }
  Pack(has_glyph);

  descent_ = ascent_ = 0;
  for (int c = 0; c < kFontBitmapChars; ++c) {
    if (!has_glyph[c]) continue;
    descent_ = std::max(descent_, bottom_[c]);
    ascent_ = std::max(ascent_, -top_[c]);
  }
  underline_pos_ = descent_ / 3;
  underline_thickness_ = std::max(1, descent_ / 2 - descent_ / 3);

  image_ = new Image(width_, height_, 8);
  for (int c = 0; c < kFontBitmapChars; ++c) {
    if (!has_glyph[c]) continue;
    int w = CellWidth(c), h = CellHeight(c);
    for (int row = 0; row < h; ++row) {
      memcpy(image_->GetPixel(x_[c], y_[c] + row), glyphs[c] + size_t(row) * w, w);
    }
  }
  // Alpha texture: glyphs take the current drawing colour.
  texture_ = new WexelTexture(image_, kAtlasFilter, kAtlasFilter);
}

void FontBitmap::Pack(bool has_glyph[kFontBitmapChars]) {
  // Shelves in code order; on overflow both sides double and packing restarts.
  int x = 0, y = 0, r = 0;
  for (bool fits = false; !fits;) {
    fits = true;
    x = y = r = 0;
    for (int c = 0; c < kFontBitmapChars; ++c) {
      if (!has_glyph[c]) continue;
      int w = CellWidth(c), h = CellHeight(c);
      if (x + w > width_) {
        x = 0;
        y += r;
        r = 0;
      }
      if (y + h > height_ || x + w > width_) {
        if (width_ * 2 > kMaxAtlasSide) {
          // Already as large as a texture may be: this glyph is left out.
          has_glyph[c] = false;
          x_[c] = y_[c] = -1;
          continue;
        }
        width_ *= 2;
        height_ *= 2;
        fits = false;
        break;
      }
      x_[c] = x;
      y_[c] = y;
      x += w;
      r = std::max(r, h);
    }
  }
  // Cut the height to the smallest power of two that holds the rows; 4 is the
  // least an image stores, so the coordinates match the stored pixels.
  while (height_ > 4 && y + r <= height_ / 2) height_ /= 2;
}

FontBitmap::~FontBitmap() {
  delete texture_;
  delete image_;
}

void FontBitmap::GetTexCoords(int c, float* tu1, float* tv1, float* tu2, float* tv2) const {
  int x = GetX(c), y = GetY(c);
  int w = GetRight(c) - GetLeft(c) + 1, h = GetBottom(c) - GetTop(c) + 1;
  *tu1 = float(x) / width_;
  *tv1 = float(y) / height_;
  *tu2 = float(x + w) / width_;
  *tv2 = float(y + h) / height_;
}
