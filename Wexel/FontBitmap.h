// Scalable font faces held in memory, and the glyph atlases rasterised from
// them: every code 0-127 at one pixel size and bold/italic combination,
// packed into one 8-bit texture with its metric tables.
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

class FontBitmap;
class InputStream;
class Image;
class WexelTexture;
struct FT_FaceRec_;

constexpr int kFontBitmapChars = 128;
// The atlas texture's own filter (GL_LINEAR).
constexpr int kAtlasFilter = 0x2601;

// Larger text sizes are drawn at this pixel size: far above any window's
// height, it only keeps a request from rasterising glyphs of gigabytes.
constexpr int kMaxFontPixelSize = 4096;
int ClampFontPixelSize(int pixel_size);

// Bold: each row of a width x height coverage block smeared extra pixels to
// the right (output x sums inputs x - extra through x, capped at 255).
std::vector<unsigned char> SmearGlyphRows(const unsigned char* pixels, int width, int height,
                                          int extra);

class FontOutline {
 public:
  // Takes ownership of both; data comes from malloc and must outlive the face.
  FontOutline(unsigned char* data, FT_FaceRec_* face);
  ~FontOutline();
  FontOutline(const FontOutline&) = delete;
  FontOutline& operator=(const FontOutline&) = delete;

  // The atlas for (pixel_size, flags without underline), made on first use.
  FontBitmap* AddRefBitmap(int pixel_size, unsigned flags);
  void ReleaseBitmap(int pixel_size, unsigned flags);

  FT_FaceRec_* GetFace() const { return face_; }
  int GetNumBitmaps() const { return static_cast<int>(bm_map_.size()); }

 private:
  using Key = std::pair<int, unsigned>;
  static Key MakeKey(int pixel_size, unsigned flags);
  FontBitmap* Rasterise(int pixel_size, unsigned flags);

  std::map<Key, FontBitmap*> bm_map_;
  FT_FaceRec_* face_;
  unsigned char* data_;
};

// Null for an invalid stream, a file FreeType cannot read, or a face that
// only has bitmaps. The caller keeps its own reference to the stream.
FontOutline* LoadFontOutline(const InputStream& stream);

class FontBitmap {
 public:
  // Copies the five metric tables and the coverage buffers (null: no glyph;
  // rows of right - left + 1 bytes, bottom - top + 1 of them). The caller
  // keeps the buffers.
  FontBitmap(const unsigned char* const glyphs[kFontBitmapChars], const int left[],
             const int top[], const int right[], const int bottom[], const int advance[]);
  // Writes code c's coverage rows into its cell of the atlas, rows `pitch`
  // bytes apart; called once per packed glyph that has pixels.
  using GlyphWriter = std::function<void(int c, unsigned char* cell, int pitch)>;
  // The same from the metric tables alone: the pixels come from `write`
  // once the atlas exists, so no caller needs all its glyphs at once.
  FontBitmap(const bool present[kFontBitmapChars], const int left[], const int top[],
             const int right[], const int bottom[], const int advance[],
             const GlyphWriter& write);
  ~FontBitmap();
  FontBitmap(const FontBitmap&) = delete;
  FontBitmap& operator=(const FontBitmap&) = delete;

  void GetTexCoords(int c, float* tu1, float* tv1, float* tu2, float* tv2) const;

  // Codes outside 0-127 read as an empty glyph without advance.
  bool HasGlyph(int c) const { return InRange(c) && x_[c] >= 0; }
  int GetX(int c) const { return InRange(c) ? x_[c] : -1; }
  int GetY(int c) const { return InRange(c) ? y_[c] : -1; }
  int GetLeft(int c) const { return InRange(c) ? left_[c] : 0; }
  int GetTop(int c) const { return InRange(c) ? top_[c] : 0; }
  int GetRight(int c) const { return InRange(c) ? right_[c] : -1; }
  int GetBottom(int c) const { return InRange(c) ? bottom_[c] : -1; }
  int GetAdvance(int c) const { return InRange(c) ? advance_[c] : 0; }

  int GetRefCount() const { return ref_count_; }
  const WexelTexture* GetTexture() const { return texture_; }
  const Image* GetImage() const { return image_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetAscent() const { return ascent_; }
  int GetDescent() const { return descent_; }
  int GetUnderlinePos() const { return underline_pos_; }
  int GetUnderlineThickness() const { return underline_thickness_; }

 private:
  friend class FontOutline;
  static bool InRange(int c) { return c >= 0 && c < kFontBitmapChars; }
  int CellWidth(int c) const { return right_[c] - left_[c] + 1; }
  int CellHeight(int c) const { return bottom_[c] - top_[c] + 1; }
  // Copies the metric tables; the atlas is still empty.
  FontBitmap(const int left[], const int top[], const int right[], const int bottom[],
             const int advance[]);
  // Packs the glyphs present, makes the atlas image and texture.
  void Build(const bool present[kFontBitmapChars], const GlyphWriter& write);
  // Places the cells of the codes marked in has_glyph; clears the marks of
  // any that cannot fit the largest atlas.
  void Pack(bool has_glyph[kFontBitmapChars]);

  int ref_count_;
  WexelTexture* texture_;
  Image* image_;
  int width_, height_;
  int x_[kFontBitmapChars], y_[kFontBitmapChars];
  int left_[kFontBitmapChars], top_[kFontBitmapChars];
  int right_[kFontBitmapChars], bottom_[kFontBitmapChars];
  int advance_[kFontBitmapChars];
  int descent_, ascent_;
  int underline_pos_, underline_thickness_;
};
