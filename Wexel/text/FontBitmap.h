// Scalable font faces held in memory, and the glyph atlases rasterised from
// them: the metrics of every code 0-127 at one pixel size and bold/italic
// combination, and the glyphs its texts draw packed into pages of 8-bit alpha
// textures. An atlas grows as texts bring new glyphs: a new glyph is rendered
// and sent to its cell alone, and a full atlas adds a page instead of moving
// what it holds. A growing atlas's pages live in the driver only: a new
// context has them rendered again from the face.
#pragma once

#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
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
  // A whole atlas holds every glyph from the start, in the places of a full
  // build: fonts that sample beyond a glyph's cell need it.
  FontBitmap* AddRefBitmap(int pixel_size, unsigned flags, bool whole = false);
  void ReleaseBitmap(int pixel_size, unsigned flags, bool whole = false);

  FT_FaceRec_* GetFace() const { return face_; }
  int GetNumBitmaps() const { return static_cast<int>(bm_map_.size()); }

 private:
  using Key = std::tuple<int, unsigned, bool>;
  // Every code's box as FreeType renders it at one size and style.
  struct Metrics {
    bool present[kFontBitmapChars];
    int left[kFontBitmapChars], top[kFontBitmapChars];
    int right[kFontBitmapChars], bottom[kFontBitmapChars];
    int advance[kFontBitmapChars];
    int extra;  // columns a bold glyph gains
  };
  static Key MakeKey(int pixel_size, unsigned flags, bool whole);
  const Metrics& Measure(int pixel_size, unsigned flags);
  FontBitmap* Rasterise(int pixel_size, unsigned flags, bool whole);
  // The face set to that pixel size, unless it already is.
  bool SetFaceSize(int pixel_size);

  std::map<Key, FontBitmap*> bm_map_;
  // Sizes measured before: a text whose size changes every frame comes back
  // to the same few.
  std::map<std::pair<int, unsigned>, Metrics> metrics_;
  FT_FaceRec_* face_;
  unsigned char* data_;
  int face_size_;
};

// Null for an invalid stream, a file FreeType cannot read, or a face that
// only has bitmaps; for the last two `why` (where given) gets the reason,
// FreeType's own where it refuses. The caller keeps its own reference to the
// stream.
FontOutline* LoadFontOutline(const InputStream& stream, std::string* why = nullptr);

class FontBitmap {
 public:
  // Copies the five metric tables and the coverage buffers (null: no glyph;
  // rows of right - left + 1 bytes, bottom - top + 1 of them), and packs
  // every glyph at once. The caller keeps the buffers.
  FontBitmap(const unsigned char* const glyphs[kFontBitmapChars], const int left[],
             const int top[], const int right[], const int bottom[], const int advance[]);
  // Writes code c's coverage rows into its cell of the atlas, rows `pitch`
  // bytes apart; called once per packed glyph that has pixels.
  using GlyphWriter = std::function<void(int c, unsigned char* cell, int pitch)>;
  // The same from the metric tables alone: the pixels come from `write`,
  // all at once when whole, else as texts need them (see AddGlyphs).
  FontBitmap(const bool present[kFontBitmapChars], const int left[], const int top[],
             const int right[], const int bottom[], const int advance[], GlyphWriter write,
             bool whole);
  ~FontBitmap();
  FontBitmap(const FontBitmap&) = delete;
  FontBitmap& operator=(const FontBitmap&) = delete;

  // Brings the glyphs of text's codes into the atlas. Places and texture
  // coordinates of earlier glyphs change only with the generation. When the
  // atlas has reached its memory budget, pages holding none of this text's
  // glyphs make way, least recently used first (texts that need them bring
  // them back). Where some still find no room, the text gets at least the
  // glyphs it would get from an empty atlas, whatever other texts left
  // there; the others are not drawn.
  void AddGlyphs(const std::string& text);
  // Changes whenever glyphs leave the atlas: what was built from the pages
  // and texture coordinates of an older one is stale.
  unsigned GetGeneration() const { return generation_; }
  int GetNumPlaced() const { return static_cast<int>(placed_.size()); }

  // Of a glyph in the atlas (see IsPlaced), within its page.
  void GetTexCoords(int c, float* tu1, float* tv1, float* tu2, float* tv2) const;
  // The page that holds a placed glyph; null for one not placed.
  const WexelTexture* GetGlyphTexture(int c) const;

  // Codes outside 0-127, and glyphs too large for any atlas, read as an
  // empty glyph without advance. A glyph may be had before it is placed in
  // the atlas.
  bool HasGlyph(int c) const { return InRange(c) && has_glyph_[c]; }
  bool IsPlaced(int c) const { return InRange(c) && page_[c] >= 0; }
  int GetPage(int c) const { return InRange(c) ? page_[c] : -1; }
  int GetX(int c) const { return InRange(c) ? x_[c] : -1; }
  int GetY(int c) const { return InRange(c) ? y_[c] : -1; }
  int GetLeft(int c) const { return InRange(c) ? left_[c] : 0; }
  int GetTop(int c) const { return InRange(c) ? top_[c] : 0; }
  int GetRight(int c) const { return InRange(c) ? right_[c] : -1; }
  int GetBottom(int c) const { return InRange(c) ? bottom_[c] : -1; }
  int GetAdvance(int c) const { return InRange(c) ? advance_[c] : 0; }

  int GetRefCount() const { return ref_count_; }
  // Pages are numbered from 0; one given up to the budget reads as empty
  // (no texture, no size) until it is used again.
  int GetNumPages() const { return static_cast<int>(pages_.size()); }
  const WexelTexture* GetPageTexture(int page) const;
  int GetPageWidth(int page) const;
  int GetPageHeight(int page) const;
  // Bytes of the pages held now, one byte a pixel.
  size_t GetBytes() const;
  // A whole atlas's one page (see FontOutline::AddRefBitmap); only a whole
  // atlas keeps its picture as an image.
  const WexelTexture* GetTexture() const { return GetPageTexture(0); }
  const Image* GetImage() const;
  int GetWidth() const { return GetPageWidth(0); }
  int GetHeight() const { return GetPageHeight(0); }
  int GetAscent() const { return ascent_; }
  int GetDescent() const { return descent_; }
  int GetUnderlinePos() const { return underline_pos_; }
  int GetUnderlineThickness() const { return underline_thickness_; }

 private:
  friend class FontOutline;
  static bool InRange(int c) { return c >= 0 && c < kFontBitmapChars; }
  int CellWidth(int c) const { return right_[c] - left_[c] + 1; }
  int CellHeight(int c) const { return bottom_[c] - top_[c] + 1; }
  bool HasPixels(int c) const { return has_glyph_[c] && CellWidth(c) > 0 && CellHeight(c) > 0; }

  struct Layout {
    int width = 64, height = 64;
    int x[kFontBitmapChars], y[kFontBitmapChars];
    int used_rows = 0;
  };
  // Shelves in the given order; on overflow both sides double and packing
  // restarts. Codes that cannot fit the largest atlas get no place.
  void Pack(const std::vector<int>& order, Layout* layout) const;
  // A row of cells; x is where its next cell goes.
  struct Shelf {
    int y, height, x;
  };
  // A place for a w x h cell in a width x height page: on the lowest shelf
  // it fits, or on a new one below the used rows. False when there is none.
  static bool FindPlace(int w, int h, int width, int height, std::vector<Shelf>* shelves,
                        int* used_rows, int* x, int* y);
  // The smallest power of two that holds the used rows; 4 is the least an
  // image stores, so the coordinates match the stored pixels.
  static int CutHeight(const Layout& layout);

  struct Page {
    std::unique_ptr<Image> image;  // a whole atlas's picture
    std::unique_ptr<WexelTexture> texture;  // null: given up
    int width = 0, height = 0;
    std::vector<Shelf> shelves;
    int used_rows = 0;
    unsigned last_use = 0;  // the AddGlyphs call that last drew from it
  };

  FontBitmap(const bool present[kFontBitmapChars], const int left[], const int top[],
             const int right[], const int bottom[], const int advance[], GlyphWriter write);
  // A whole atlas: every glyph in the places of a build of all at once.
  void PlaceWhole();
  // Finds cells for the text's codes not yet placed and renders them there.
  void PlaceFresh(std::vector<int> fresh);
  // A page with room for the first of these codes, made or taken back from
  // the least recently used pages; -1 when the budget leaves none.
  int MakePage(const std::vector<int>& codes, size_t first);
  // Takes a page's glyphs out of the atlas and clears its cells.
  void EmptyPage(int page);
  // The same, and frees its memory: the page reads as empty until it is
  // made again.
  void GiveUpPage(int page);
  // Renders a placed glyph and sends it to its cell of the page's texture.
  void WriteGlyph(int c);
  // Every glyph of a page again, into a texture a new context made clear.
  void RefillPage(int page);
  void ComputeVerticalMetrics();
  // Every code that has a glyph, in code order.
  std::vector<int> AllGlyphs() const;

  int ref_count_;
  GlyphWriter write_;
  std::vector<Page> pages_;
  unsigned generation_;
  unsigned use_count_;
  // Every page is as wide as one and a half of the size's widest glyphs,
  // and at most as high as its tallest glyph needs or a full page takes.
  int page_width_, page_height_;
  // Every glyph in the places of a build of all at once, on one page.
  bool whole_;
  std::vector<int> placed_;  // in the order they came
  // The codes of the text whose glyphs the atlas holds as that text placed
  // them in an empty atlas, or none once another text has changed it.
  std::bitset<kFontBitmapChars> alone_for_;
  bool has_glyph_[kFontBitmapChars];
  int page_[kFontBitmapChars], x_[kFontBitmapChars], y_[kFontBitmapChars];
  int left_[kFontBitmapChars], top_[kFontBitmapChars];
  int right_[kFontBitmapChars], bottom_[kFontBitmapChars];
  int advance_[kFontBitmapChars];
  int descent_, ascent_;
  int underline_pos_, underline_thickness_;
};
