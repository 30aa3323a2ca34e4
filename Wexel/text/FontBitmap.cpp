#include "Wexel/text/FontBitmap.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/GlObjects.h"
#include "Wexel/OpenGl.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/images/Image.h"
#include "Wexel/platform/InputStream.h"

static_assert(kAtlasFilter == GL_LINEAR, "the atlas filter is GL_LINEAR");

namespace {

const char kUnit[] = "Wexel/Font";

// Sizes whose glyph boxes are kept after their atlas is gone, at most.
constexpr size_t kMaxMeasuredSizes = 512;

// Both sides of an atlas stay within what an Image may hold.
constexpr int kMaxAtlasSide = 8192;

// The narrowest page: small text still shares one page among many sizes'
// worth of glyphs.
constexpr int kMinPageSide = 256;

// A full page, unless one glyph needs more: the memory a new page costs, and
// so the frame that makes it, stays small.
constexpr size_t kPageBytes = size_t(1) << 20;
constexpr int kSquarePageWidth = 4096;

// The pages of one atlas together, one byte a pixel: as much as one atlas of
// the largest side. Beyond it the least recently used pages make way.
constexpr size_t kMaxAtlasBytes = size_t(kMaxAtlasSide) * kMaxAtlasSide;

// x += 0.2999878 * y: the outline leans right above the baseline.
constexpr FT_Matrix kItalicShear = {0x10000, 0x4ccc, 0, 0x10000};

// Loads and renders code c into the face's glyph slot; false when FreeType
// cannot.
bool RenderGlyph(FT_Face face, int c, unsigned flags) {
  FT_UInt index = FT_Get_Char_Index(face, c);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (flags & kFontItalic) FT_Outline_Transform(&slot->outline, &kItalicShear);
  return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

// Loads glyph `index` with the box its rendering will have in the face's
// glyph slot, without rendering it; false when FreeType cannot.
bool MeasureGlyph(FT_Face face, FT_UInt index) {
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
  // FreeType renders no outline whose pixels lie beyond 16-bit coordinates.
  long left = slot->bitmap_left, top = slot->bitmap_top;
  return left >= -0x8000 && left + long(slot->bitmap.width) <= 0x7FFF && top <= 0x7FFF &&
         top - long(slot->bitmap.rows) >= -0x8000;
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
// A running sum: large bold glyphs smear by a hundred columns and more.
void SmearRow(const unsigned char* src, int width, int extra, unsigned char* dst) {
  int sum = 0;
  for (int x = 0; x < width + extra; ++x) {
    if (x < width) sum += src[x];
    if (x - extra - 1 >= 0 && x - extra - 1 < width) sum -= src[x - extra - 1];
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

FontOutline::FontOutline(unsigned char* data, FT_FaceRec_* face)
    : face_(face), data_(data), face_size_(-1) {}

FontOutline::~FontOutline() {
  if (!bm_map_.empty()) ReportAssertionFailure(kUnit, 36, "bm_map->size() == 0");
  CloseFreeTypeFace(face_);
  free(data_);
}

FontOutline::Key FontOutline::MakeKey(int pixel_size, unsigned flags, bool whole) {
  return Key(ClampFontPixelSize(pixel_size), flags & ~unsigned(kFontUnderline), whole);
}

FontBitmap* FontOutline::AddRefBitmap(int pixel_size, unsigned flags, bool whole) {
  Key key = MakeKey(pixel_size, flags, whole);
  auto it = bm_map_.find(key);
  if (it != bm_map_.end()) {
    ++it->second->ref_count_;
    return it->second;
  }
  FontBitmap* bitmap = Rasterise(std::get<0>(key), std::get<1>(key), whole);
  bm_map_[key] = bitmap;
  return bitmap;
}

void FontOutline::ReleaseBitmap(int pixel_size, unsigned flags, bool whole) {
  Key key = MakeKey(pixel_size, flags, whole);
  auto it = bm_map_.find(key);
  if (it == bm_map_.end()) ReportAssertionFailure(kUnit, 143, "bm_map->count(key) > 0");
  if (--it->second->ref_count_ == 0) {
    delete it->second;
    bm_map_.erase(it);
  }
}

bool FontOutline::SetFaceSize(int pixel_size) {
  if (face_size_ == pixel_size) return true;
  // The em square is 1.25 times the pixel size (size * 80 in 26.6 points at
  // 72 dpi).
  bool sized = FT_Set_Char_Size(face_, 0, FT_F26Dot6(pixel_size) * 80, 0, 0) == 0;
  face_size_ = sized ? pixel_size : -1;
  return sized;
}

const FontOutline::Metrics& FontOutline::Measure(int pixel_size, unsigned flags) {
  auto key = std::make_pair(pixel_size, flags);
  auto it = metrics_.find(key);
  if (it != metrics_.end()) return it->second;
  // Bounded: a text whose size changes every frame still finds its sizes.
  if (metrics_.size() >= kMaxMeasuredSizes) metrics_.clear();
  Metrics& m = metrics_[key];
  std::fill(m.left, m.left + kFontBitmapChars, 0);
  std::fill(m.top, m.top + kFontBitmapChars, 0);
  std::fill(m.advance, m.advance + kFontBitmapChars, 0);
  std::fill(m.right, m.right + kFontBitmapChars, -1);
  std::fill(m.bottom, m.bottom + kFontBitmapChars, -1);
  std::fill(m.present, m.present + kFontBitmapChars, false);

  // FreeType gives each glyph's box as it will render it, the slant
  // included, without rendering.
  bool sized = SetFaceSize(pixel_size);
  if (flags & kFontItalic) FT_Set_Transform(face_, const_cast<FT_Matrix*>(&kItalicShear), nullptr);
  // Codes without a glyph of their own (the control codes) share glyph 0:
  // it is loaded once.
  std::map<FT_UInt, int> first_code;
  for (int c = 0; sized && c < kFontBitmapChars; ++c) {
    FT_UInt index = FT_Get_Char_Index(face_, c);
    auto seen = first_code.find(index);
    if (seen != first_code.end()) {
      int f = seen->second;
      m.present[c] = m.present[f];
      m.left[c] = m.left[f];
      m.top[c] = m.top[f];
      m.right[c] = m.right[f];
      m.bottom[c] = m.bottom[f];
      m.advance[c] = m.advance[f];
      continue;
    }
    first_code[index] = c;
    if (!MeasureGlyph(face_, index)) continue;
    FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (!IsUsableBitmap(bitmap)) continue;
    m.present[c] = true;
    m.left[c] = slot->bitmap_left;
    m.top[c] = -slot->bitmap_top;
    m.right[c] = m.left[c] + static_cast<int>(bitmap.width) - 1;
    m.bottom[c] = m.top[c] + static_cast<int>(bitmap.rows) - 1;
    m.advance[c] = static_cast<int>(slot->advance.x / 64);
  }
  FT_Set_Transform(face_, nullptr, nullptr);

  // Bold: one widening for the whole atlas, from its tallest glyph.
  m.extra = 0;
  if (flags & kFontBold) {
    for (int c = 0; c < kFontBitmapChars; ++c) {
      if (m.present[c]) m.extra = std::max(m.extra, (m.bottom[c] - m.top[c]) / 30 + 1);
    }
    for (int c = 0; c < kFontBitmapChars; ++c) {
      if (!m.present[c]) continue;
      m.advance[c] += m.extra;
      m.right[c] += m.extra;
    }
  }
  return m;
}

FontBitmap* FontOutline::Rasterise(int pixel_size, unsigned flags, bool whole) {
  const Metrics& m = Measure(pixel_size, flags);
  // The box each glyph must render to, as measured.
  const int extra = m.extra;
  std::vector<int> box(4 * kFontBitmapChars);
  for (int c = 0; c < kFontBitmapChars; ++c) {
    box[4 * c] = m.left[c];
    box[4 * c + 1] = m.top[c];
    box[4 * c + 2] = m.right[c] - m.left[c] + 1 - extra;
    box[4 * c + 3] = m.bottom[c] - m.top[c] + 1;
  }
  auto write = [this, pixel_size, flags, extra, box](int c, unsigned char* cell, int pitch) {
    if (!SetFaceSize(pixel_size) || !RenderGlyph(face_, c, flags)) return;
    FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    int width = box[4 * c + 2], rows = box[4 * c + 3];
    if (!IsUsableBitmap(bitmap) || slot->bitmap_left != box[4 * c] ||
        -slot->bitmap_top != box[4 * c + 1] || int(bitmap.width) != width ||
        int(bitmap.rows) != rows) {
      return;
    }
    std::vector<unsigned char> scratch;
    PutRows([&](int y) { return CoverageRow(bitmap, y, &scratch); }, width, rows, extra, cell,
            pitch);
  };
  return new FontBitmap(m.present, m.left, m.top, m.right, m.bottom, m.advance, write, whole);
}

namespace {

struct FreeTypeError {
  FT_Error code;
  const char* text;
};

// FreeType's own texts, which its build may leave out of FT_Error_String.
#undef FTERRORS_H_
#define FT_ERROR_START_LIST const FreeTypeError kFreeTypeErrors[] = {
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_END_LIST };
#include FT_ERRORS_H

std::string FreeTypeErrorText(FT_Error error) {
  for (const FreeTypeError& known : kFreeTypeErrors) {
    if (known.code == error) return known.text;
  }
  return "FreeType error " + std::to_string(error);
}

}  // namespace

FontOutline* LoadFontOutline(const InputStream& stream, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  if (!stream->IsValid()) return nullptr;
  unsigned char* data = nullptr;
  int length = ReadWholeStream(stream, &data);
  FT_Face face = nullptr;
  if (!data) {
    *why = "cannot read it whole";
  } else if (const FT_Error error = OpenFreeTypeFace(data, length, &face)) {
    *why = "FreeType: " + FreeTypeErrorText(error);
  } else {
    // Faces that only hold bitmaps cannot be scaled to any size: refused.
    if (face->face_flags & FT_FACE_FLAG_SCALABLE) return new FontOutline(data, face);
    *why = "it holds bitmaps only, no outlines to scale";
    CloseFreeTypeFace(face);
  }
  free(data);
  return nullptr;
}

// ---- FontBitmap ----

namespace {

std::array<bool, kFontBitmapChars> Presence(const unsigned char* const glyphs[]) {
  std::array<bool, kFontBitmapChars> present;
  for (int c = 0; c < kFontBitmapChars; ++c) present[c] = glyphs[c] != nullptr;
  return present;
}

}  // namespace

FontBitmap::FontBitmap(const bool present[kFontBitmapChars], const int left[], const int top[],
                       const int right[], const int bottom[], const int advance[],
                       GlyphWriter write)
    : ref_count_(1), write_(std::move(write)), generation_(0), use_count_(0), page_width_(0),
      page_height_(0),
      whole_(false) {
  std::fill(page_, page_ + kFontBitmapChars, -1);
  std::fill(x_, x_ + kFontBitmapChars, -1);
  std::fill(y_, y_ + kFontBitmapChars, -1);
  std::copy(left, left + kFontBitmapChars, left_);
  std::copy(top, top + kFontBitmapChars, top_);
  std::copy(right, right + kFontBitmapChars, right_);
  std::copy(bottom, bottom + kFontBitmapChars, bottom_);
  std::copy(advance, advance + kFontBitmapChars, advance_);
  // A glyph is had when an atlas can hold it by itself, whatever the others
  // of its size need; one that no atlas holds takes no room in a text either.
  int widest = 1, tallest = 1;
  for (int c = 0; c < kFontBitmapChars; ++c) {
    has_glyph_[c] = present[c] && CellWidth(c) >= 0 && CellHeight(c) >= 0 &&
                    CellWidth(c) <= kMaxAtlasSide && CellHeight(c) <= kMaxAtlasSide;
    if (!has_glyph_[c]) continue;
    widest = std::max(widest, CellWidth(c));
    tallest = std::max(tallest, CellHeight(c));
  }
  page_width_ = kMinPageSide;
  while (page_width_ < kMaxAtlasSide && 2 * page_width_ < 3 * widest) page_width_ *= 2;
  page_height_ = 4;
  while (page_height_ < tallest || size_t(page_width_) * page_height_ < kPageBytes) {
    page_height_ *= 2;
  }
  // Glyphs of a thousand pixels and more fill a square page in more rows than
  // a low one; rendering one of them costs more than making a page anyway.
  if (page_width_ >= kSquarePageWidth) page_height_ = page_width_;
  page_height_ = std::min(page_height_, kMaxAtlasSide);
  ComputeVerticalMetrics();
}

void FontBitmap::ComputeVerticalMetrics() {
  descent_ = ascent_ = 0;
  for (int c = 0; c < kFontBitmapChars; ++c) {
    if (!has_glyph_[c]) {
      left_[c] = top_[c] = advance_[c] = 0;
      right_[c] = bottom_[c] = -1;
      continue;
    }
    descent_ = std::max(descent_, bottom_[c]);
    ascent_ = std::max(ascent_, -top_[c]);
  }
  underline_pos_ = descent_ / 3;
  underline_thickness_ = std::max(1, descent_ / 2 - descent_ / 3);
}

FontBitmap::FontBitmap(const unsigned char* const glyphs[kFontBitmapChars], const int left[],
                       const int top[], const int right[], const int bottom[],
                       const int advance[])
    : FontBitmap(Presence(glyphs).data(), left, top, right, bottom, advance, GlyphWriter()) {
  write_ = [&](int c, unsigned char* cell, int pitch) {
    int w = CellWidth(c);
    PutRows([&](int y) { return glyphs[c] + size_t(y) * w; }, w, CellHeight(c), 0, cell, pitch);
  };
  whole_ = true;
  PlaceWhole();
  write_ = nullptr;  // the buffers are the caller's
}

FontBitmap::FontBitmap(const bool present[kFontBitmapChars], const int left[], const int top[],
                       const int right[], const int bottom[], const int advance[],
                       GlyphWriter write, bool whole)
    : FontBitmap(present, left, top, right, bottom, advance, std::move(write)) {
  whole_ = whole;
  if (whole_) PlaceWhole();
}

FontBitmap::~FontBitmap() = default;

std::vector<int> FontBitmap::AllGlyphs() const {
  std::vector<int> all;
  for (int c = 0; c < kFontBitmapChars; ++c) {
    if (has_glyph_[c]) all.push_back(c);
  }
  return all;
}

const WexelTexture* FontBitmap::GetPageTexture(int page) const {
  return page >= 0 && page < GetNumPages() ? pages_[page].texture.get() : nullptr;
}

const Image* FontBitmap::GetImage() const {
  return GetNumPages() > 0 ? pages_[0].image.get() : nullptr;
}

int FontBitmap::GetPageWidth(int page) const {
  return page >= 0 && page < GetNumPages() ? pages_[page].width : 0;
}

int FontBitmap::GetPageHeight(int page) const {
  return page >= 0 && page < GetNumPages() ? pages_[page].height : 0;
}

size_t FontBitmap::GetBytes() const {
  size_t bytes = 0;
  for (int p = 0; p < GetNumPages(); ++p) bytes += size_t(GetPageWidth(p)) * GetPageHeight(p);
  return bytes;
}

const WexelTexture* FontBitmap::GetGlyphTexture(int c) const { return GetPageTexture(GetPage(c)); }

void FontBitmap::AddGlyphs(const std::string& text) {
  if (whole_) return;
  ++use_count_;
  std::vector<int> codes;  // the text's, once each, in its order
  std::bitset<kFontBitmapChars> wanted;
  for (char ch : text) {
    int c = static_cast<unsigned char>(ch);
    if (!HasGlyph(c) || wanted[c]) continue;
    wanted[c] = true;
    codes.push_back(c);
    if (IsPlaced(c)) pages_[page_[c]].last_use = use_count_;
  }
  auto unplaced = [&] {
    std::vector<int> fresh;
    for (int c : codes) {
      if (!IsPlaced(c)) fresh.push_back(c);
    }
    return fresh;
  };
  const bool was_empty = GetBytes() == 0;
  const unsigned generation = generation_;
  const size_t num_placed = placed_.size();
  PlaceFresh(unplaced());
  if (was_empty) {
    alone_for_ = wanted;
  } else if (alone_for_ != wanted && (generation_ != generation || placed_.size() != num_placed)) {
    alone_for_.reset();
  }
  if (unplaced().empty() || alone_for_ == wanted) return;
  // The pages this text draws from never make way for it, and pages that
  // other texts filled or shaped may leave its other glyphs no room: at large
  // sizes one page is most of the budget. The atlas then starts again with
  // this text alone, which gets the glyphs it would get from an empty atlas.
  for (int p = 0; p < GetNumPages(); ++p) {
    if (pages_[p].texture) GiveUpPage(p);
  }
  PlaceFresh(codes);
  alone_for_ = wanted;
}

void FontBitmap::PlaceWhole() {
  Layout full;
  std::vector<int> order = AllGlyphs();
  Pack(order, &full);
  bool dropped = false;
  for (int c : order) {
    if (full.x[c] >= 0) continue;
    // Beyond the largest atlas beside the others: fonts that need every
    // glyph in one build go without it.
    has_glyph_[c] = false;
    dropped = true;
  }
  if (dropped) ComputeVerticalMetrics();
  Page page;
  page.image = std::make_unique<Image>(full.width, CutHeight(full), 8);
  const int pitch = page.image->GetInternalWidth();
  for (int c : order) {
    if (!has_glyph_[c]) continue;
    page_[c] = 0;
    x_[c] = full.x[c];
    y_[c] = full.y[c];
    placed_.push_back(c);
    if (HasPixels(c) && write_) write_(c, page.image->GetPixel(x_[c], y_[c]), pitch);
  }
  // Alpha texture: glyphs take the current drawing colour. Nothing samples
  // below its first level.
  page.texture.reset(new WexelTexture(page.image.get(), kAtlasFilter, kAtlasFilter, false));
  page.width = page.image->GetInternalWidth();
  page.height = page.image->GetInternalHeight();
  pages_.push_back(std::move(page));
}

bool FontBitmap::FindPlace(int w, int h, int width, int height, std::vector<Shelf>* shelves,
                           int* used_rows, int* x, int* y) {
  Shelf* best = nullptr;
  for (Shelf& shelf : *shelves) {
    if (h <= shelf.height && shelf.x + w <= width && (!best || shelf.height < best->height)) {
      best = &shelf;
    }
  }
  if (!best) {
    if (w > width || *used_rows + h > height) return false;
    shelves->push_back({*used_rows, h, 0});
    *used_rows += h;
    best = &shelves->back();
  }
  *x = best->x;
  *y = best->y;
  best->x += w;
  return true;
}

void FontBitmap::PlaceFresh(std::vector<int> fresh) {
  // Tallest first, so the shelves waste little height; but where the budget
  // may not hold them all, in the text's order, so its first glyphs draw.
  size_t area = 0;
  for (int c : fresh) area += size_t(CellWidth(c)) * CellHeight(c);
  if (GetBytes() + 2 * area <= kMaxAtlasBytes) {
    std::stable_sort(fresh.begin(), fresh.end(),
                     [this](int a, int b) { return CellHeight(a) > CellHeight(b); });
  }
  for (size_t i = 0; i < fresh.size(); ++i) {
    const int c = fresh[i];
    int x = 0, y = 0, page = -1;
    for (int p = 0; p < GetNumPages() && page < 0; ++p) {
      Page& room = pages_[p];
      if (room.texture && FindPlace(CellWidth(c), CellHeight(c), GetPageWidth(p),
                                  GetPageHeight(p), &room.shelves, &room.used_rows, &x, &y)) {
        page = p;
      }
    }
    if (page < 0) {
      page = MakePage(fresh, i);
      if (page < 0) continue;  // not drawn
      Page& room = pages_[page];
      FindPlace(CellWidth(c), CellHeight(c), GetPageWidth(page), GetPageHeight(page),
                &room.shelves, &room.used_rows, &x, &y);
    }
    page_[c] = page;
    x_[c] = x;
    y_[c] = y;
    placed_.push_back(c);
    pages_[page].last_use = use_count_;
    WriteGlyph(c);
  }
}

void FontBitmap::WriteGlyph(int c) {
  if (!HasPixels(c) || !write_) return;
  const int w = CellWidth(c), h = CellHeight(c);
  WexelTexture* texture = pages_[page_[c]].texture.get();
  if (!texture) return;  // the page's texture is being made: it refills itself
  std::vector<unsigned char> cell(size_t(w) * h);
  write_(c, cell.data(), w);
  texture->SendRect(x_[c], y_[c], w, h, cell.data());
}

void FontBitmap::RefillPage(int page) {
  for (int c : placed_) {
    if (page_[c] == page) WriteGlyph(c);
  }
}

int FontBitmap::MakePage(const std::vector<int>& codes, size_t first) {
  // As high as the shelves the codes still to come fill, up to a full page
  // (textures need no power-of-two side): a page holds what its text
  // brought. A text that brings its glyphs one at a time gets pages at least
  // as high as all before, so they grow geometrically.
  std::vector<Shelf> shelves;
  int rows = 0, x = 0, y = 0;
  for (size_t i = first; i < codes.size(); ++i) {
    FindPlace(CellWidth(codes[i]), CellHeight(codes[i]), page_width_, page_height_, &shelves,
              &rows, &x, &y);
  }
  int height = (rows + 3) & ~3;
  if (codes.size() - first == 1) {
    int held = 0;
    for (int p = 0; p < GetNumPages(); ++p) held += GetPageHeight(p);
    height = std::min(std::max(height, held), page_height_);
  }
  const int needed = CellHeight(codes[first]);
  // Near the budget, a lower page that still takes this glyph comes before
  // any page making way.
  const size_t room = kMaxAtlasBytes - std::min(GetBytes(), kMaxAtlasBytes);
  if (size_t(page_width_) * height > room && int(room / page_width_ & ~3) >= needed) {
    height = int(room / page_width_) & ~3;
  }
  const size_t bytes = size_t(page_width_) * height;

  // Over the budget, pages this text does not draw from make way.
  while (GetBytes() + bytes > kMaxAtlasBytes) {
    int victim = -1;
    for (int p = 0; p < GetNumPages(); ++p) {
      const Page& page = pages_[p];
      if (page.texture && page.last_use != use_count_ &&
          (victim < 0 || page.last_use < pages_[victim].last_use)) {
        victim = p;
      }
    }
    if (victim < 0) return -1;
    // Its memory serves again when it is high enough: no new allocation.
    if (GetPageHeight(victim) >= needed) {
      EmptyPage(victim);
      return victim;
    }
    GiveUpPage(victim);
  }

  int slot = 0;
  while (slot < GetNumPages() && pages_[slot].texture) ++slot;
  if (slot == GetNumPages()) pages_.emplace_back();
  Page& page = pages_[slot];
  page.width = page_width_;
  page.height = height;
  page.shelves.clear();
  page.used_rows = 0;
  // Alpha texture: glyphs take the current drawing colour. No CPU copy: the
  // glyphs render again from the face for a new context.
  page.texture = std::make_unique<WexelTexture>(page_width_, height, kAtlasFilter,
                                                [this, slot] { RefillPage(slot); });
  return slot;
}

void FontBitmap::EmptyPage(int page) {
  ++generation_;
  std::vector<int> kept;
  for (int c : placed_) {
    if (page_[c] == page) {
      page_[c] = x_[c] = y_[c] = -1;
    } else {
      kept.push_back(c);
    }
  }
  placed_ = std::move(kept);
  // The rows its shelves used hold every cell it had.
  Page& emptied = pages_[page];
  emptied.texture->SendRect(0, 0, emptied.width, emptied.used_rows, nullptr);
  emptied.shelves.clear();
  emptied.used_rows = 0;
}

void FontBitmap::GiveUpPage(int page) {
  EmptyPage(page);
  pages_[page].texture.reset();
  pages_[page].width = pages_[page].height = 0;
}

void FontBitmap::Pack(const std::vector<int>& order, Layout* layout) const {
  // Shelves in the given order; on overflow both sides double and packing
  // restarts.
  int x = 0, y = 0, r = 0;
  for (bool fits = false; !fits;) {
    fits = true;
    x = y = r = 0;
    std::fill(layout->x, layout->x + kFontBitmapChars, -1);
    std::fill(layout->y, layout->y + kFontBitmapChars, -1);
    for (int c : order) {
      int w = CellWidth(c), h = CellHeight(c);
      if (x + w > layout->width) {
        x = 0;
        y += r;
        r = 0;
      }
      if (y + h > layout->height || x + w > layout->width) {
        // Already as large as a texture may be: this glyph is left out.
        if (layout->width * 2 > kMaxAtlasSide) continue;
        layout->width *= 2;
        layout->height *= 2;
        fits = false;
        break;
      }
      layout->x[c] = x;
      layout->y[c] = y;
      x += w;
      r = std::max(r, h);
    }
  }
  layout->used_rows = y + r;
}

int FontBitmap::CutHeight(const Layout& layout) {
  int height = layout.height;
  while (height > 4 && layout.used_rows <= height / 2) height /= 2;
  return height;
}

void FontBitmap::GetTexCoords(int c, float* tu1, float* tv1, float* tu2, float* tv2) const {
  int x = GetX(c), y = GetY(c);
  int w = GetRight(c) - GetLeft(c) + 1, h = GetBottom(c) - GetTop(c) + 1;
  float width = float(std::max(GetPageWidth(GetPage(c)), 1));
  float height = float(std::max(GetPageHeight(GetPage(c)), 1));
  *tu1 = float(x) / width;
  *tv1 = float(y) / height;
  *tu2 = float(x + w) / width;
  *tv2 = float(y + h) / height;
}
