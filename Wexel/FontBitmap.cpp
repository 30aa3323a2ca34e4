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

// Glyph pixels kept from the measuring pass, at most this many bytes; the
// glyphs beyond are rendered once more when they are copied into the atlas,
// so a large size never holds all its glyphs at once besides the atlas.
constexpr size_t kKeptGlyphBytes = size_t(8) << 20;

// Loads and renders code c into the face's glyph slot; false when FreeType
// cannot.
bool RenderGlyph(FT_Face face, int c, unsigned flags) {
  FT_UInt index = FT_Get_Char_Index(face, c);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (flags & kFontItalic) FT_Outline_Transform(&slot->outline, &kItalicShear);
  return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

// Whether the atlas can take a rendered bitmap: sides an atlas can hold, and
// a pixel format we read (or no pixels at all).
bool IsUsableBitmap(const FT_Bitmap& bitmap) {
  if (bitmap.width > unsigned(kMaxAtlasSide) || bitmap.rows > unsigned(kMaxAtlasSide)) return false;
  return bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ||
         bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
}

// Row y of a usable bitmap as coverage bytes. Embedded one-bit strikes give
// full coverage or none, expanded into scratch.
const unsigned char* CoverageRow(const FT_Bitmap& bitmap, int y,
                                 std::vector<unsigned char>* scratch) {
  const unsigned char* src = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return src;
  scratch->resize(bitmap.width);
  for (unsigned x = 0; x < bitmap.width; ++x) {
    (*scratch)[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
  }
  return scratch->data();
}

// One row of a bold glyph: output x sums inputs x - extra through x, capped.
void SmearRow(const unsigned char* src, int width, int extra, unsigned char* dst) {
  for (int x = 0; x < width + extra; ++x) {
    int sum = 0;
    for (int k = std::max(0, x - extra); k <= std::min(x, width - 1); ++k) sum += src[k];
    dst[x] = static_cast<unsigned char>(std::min(sum, 255));
  }
}

// Rows of `width` coverage bytes into an atlas cell, smeared by extra.
template <class RowAt>
void PutRows(RowAt row_at, int width, int rows, int extra, unsigned char* cell, int pitch) {
  for (int y = 0; y < rows; ++y) {
    unsigned char* dst = cell + ptrdiff_t(y) * pitch;
    if (extra == 0) {
      memcpy(dst, row_at(y), width);
    } else {
      SmearRow(row_at(y), width, extra, dst);
    }
  }
}

}  // namespace

std::vector<unsigned char> SmearGlyphRows(const unsigned char* pixels, int width, int height,
                                          int extra) {
  int out_width = width + extra;
  std::vector<unsigned char> out(size_t(out_width) * height);
  for (int y = 0; y < height; ++y) {
    SmearRow(pixels + size_t(y) * width, width, extra, out.data() + size_t(y) * out_width);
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
  bool present[kFontBitmapChars] = {};
  // Rows packed without gaps, for the glyphs whose pixels are kept.
  std::vector<unsigned char> kept[kFontBitmapChars];
  bool is_kept[kFontBitmapChars] = {};
  size_t kept_bytes = 0;

  // Measuring pass. The em square is 1.25 times the pixel size (size * 80
  // in 26.6 points at 72 dpi).
  bool sized = FT_Set_Char_Size(face_, 0, FT_F26Dot6(pixel_size) * 80, 0, 0) == 0;
  for (int c = 0; sized && c < kFontBitmapChars; ++c) {
    if (!RenderGlyph(face_, c, flags)) continue;
    FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (!IsUsableBitmap(bitmap)) continue;
    present[c] = true;
    left[c] = slot->bitmap_left;
    top[c] = -slot->bitmap_top;
    right[c] = left[c] + static_cast<int>(bitmap.width) - 1;
    bottom[c] = top[c] + static_cast<int>(bitmap.rows) - 1;
    advance[c] = static_cast<int>(slot->advance.x / 64);
    size_t bytes = size_t(bitmap.width) * bitmap.rows;
    if (kept_bytes + bytes <= kKeptGlyphBytes) {
      kept_bytes += bytes;
      is_kept[c] = true;
      kept[c].resize(bytes);
      std::vector<unsigned char> scratch;
      PutRows([&](int y) { return CoverageRow(bitmap, y, &scratch); }, int(bitmap.width),
              int(bitmap.rows), 0, kept[c].data(), int(bitmap.width));
    }
  }

  // Bold: one widening for the whole atlas, from its tallest glyph.
  int extra = 0;
  if (flags & kFontBold) {
    for (int c = 0; c < kFontBitmapChars; ++c) {
      if (present[c]) extra = std::max(extra, (bottom[c] - top[c]) / 30 + 1);
    }
    for (int c = 0; c < kFontBitmapChars; ++c) {
      if (!present[c]) continue;
      advance[c] += extra;
      right[c] += extra;
    }
  }

  auto write = [&](int c, unsigned char* cell, int pitch) {
    int width = right[c] - left[c] + 1 - extra, rows = bottom[c] - top[c] + 1;
    if (is_kept[c]) {
      const unsigned char* pixels = kept[c].data();
      PutRows([&](int y) { return pixels + size_t(y) * width; }, width, rows, extra, cell, pitch);
      return;
    }
    // The same outline at the same size renders to the same bitmap again.
    if (!RenderGlyph(face_, c, flags)) return;
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    if (!IsUsableBitmap(bitmap) || int(bitmap.width) != width || int(bitmap.rows) != rows) return;
    std::vector<unsigned char> scratch;
    PutRows([&](int y) { return CoverageRow(bitmap, y, &scratch); }, width, rows, extra, cell,
            pitch);
  };
  return new FontBitmap(present, left, top, right, bottom, advance, write);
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

FontBitmap::FontBitmap(const int left[], const int top[], const int right[],
                       const int bottom[], const int advance[])
    : ref_count_(1), texture_(nullptr), image_(nullptr), width_(64), height_(64) {
  std::fill(x_, x_ + kFontBitmapChars, -1);
  std::fill(y_, y_ + kFontBitmapChars, -1);
  std::copy(left, left + kFontBitmapChars, left_);
  std::copy(top, top + kFontBitmapChars, top_);
  std::copy(right, right + kFontBitmapChars, right_);
  std::copy(bottom, bottom + kFontBitmapChars, bottom_);
  std::copy(advance, advance + kFontBitmapChars, advance_);
}

FontBitmap::FontBitmap(const unsigned char* const glyphs[kFontBitmapChars], const int left[],
                       const int top[], const int right[], const int bottom[],
                       const int advance[])
    : FontBitmap(left, top, right, bottom, advance) {
  bool present[kFontBitmapChars];
  for (int c = 0; c < kFontBitmapChars; ++c) present[c] = glyphs[c] != nullptr;
  Build(present, [&](int c, unsigned char* cell, int pitch) {
    int w = CellWidth(c);
    PutRows([&](int y) { return glyphs[c] + size_t(y) * w; }, w, CellHeight(c), 0, cell, pitch);
  });
}

FontBitmap::FontBitmap(const bool present[kFontBitmapChars], const int left[], const int top[],
                       const int right[], const int bottom[], const int advance[],
                       const GlyphWriter& write)
    : FontBitmap(left, top, right, bottom, advance) {
  Build(present, write);
}

void FontBitmap::Build(const bool present[kFontBitmapChars], const GlyphWriter& write) {
  bool has_glyph[kFontBitmapChars];
  for (int c = 0; c < kFontBitmapChars; ++c) {
    has_glyph[c] = present[c] && CellWidth(c) >= 0 && CellHeight(c) >= 0;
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
  const int pitch = image_->GetInternalWidth();
  for (int c = 0; c < kFontBitmapChars; ++c) {
    if (has_glyph[c] && CellWidth(c) > 0 && CellHeight(c) > 0) {
      write(c, image_->GetPixel(x_[c], y_[c]), pitch);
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
