// Fonts and their text renderers. A Font caches one TextRenderer per pixel
// size and style; a renderer measures and draws one line of text from the
// glyph atlas of its size (FontBitmap.h), which it fills with the glyphs of
// the texts it draws: the text's glyphs go to GL as one vertex array
// (TextMesh.h), and one display list per code stays for those who draw glyph
// by glyph.
//
// Shadow and gradient layers are drawn in the same pass as the glyphs: with
// linear black fog from 0 to 1 and a model-view matrix that only moves in x
// and y, a vertex at z = 1 - b shows b times the text colour.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/text/FontBitmap.h"
#include "Wexel/text/TextMesh.h"

class InputStream;
class TextRenderer;
class WexelTexture;

class Font {
 public:
  Font(FontOutline* outline, bool owns_outline);
  explicit Font(FontOutline* outline);
  virtual ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Null when the stream holds no usable scalable font; `why` (where given)
  // then gets the reason for a stream that is there.
  static Font* Load(const InputStream& stream, std::string* why = nullptr);

  // Never null. Sizes beyond kMaxFontPixelSize share the largest renderer.
  TextRenderer* AddRefRenderer(int pixel_size, int flags);
  void ReleaseRenderer(int pixel_size, int flags);

  FontOutline* GetOutline() const { return outline_; }

  // Texts name fonts by these numbers, never by address: 0 is no font, and a
  // number stays unused after its font is gone.
  uint32_t GetHandle() const { return handle_; }
  // Null unless handle names a live font.
  static Font* FromHandle(uint32_t handle);

  // Metrics of code c (0-127; other codes read as empty) in bitmap.
  virtual int GetCharLeft(const FontBitmap* bitmap, int c) const;
  virtual int GetCharRight(const FontBitmap* bitmap, int c) const;
  virtual int GetCharAdvance(const FontBitmap* bitmap, int c) const;
  virtual int GetAscent(const FontBitmap* bitmap) const;
  virtual int GetDescent(const FontBitmap* bitmap) const;
  // Pen at the origin, baseline at y = 0, atlas already bound. Draws what
  // EmitChar gives.
  virtual void RenderChar(const FontBitmap* bitmap, const WexelTexture* texture, int c) const;
  // The bar under a text whose pen starts at (x, y) on the baseline. Draws
  // what EmitUnderline gives.
  virtual void RenderUnderline(const FontBitmap* bitmap, int x, int y, int width) const;
  // The primitives of code c, pen at the origin and baseline at y = 0.
  virtual void EmitChar(const FontBitmap* bitmap, int c, GlyphSink* sink) const;
  virtual void EmitUnderline(const FontBitmap* bitmap, int x, int y, int width,
                             GlyphSink* sink) const;
  // Whether every glyph quad covers its atlas cell texel for texel at whole
  // pixels. Fonts that stretch glyphs must say no.
  virtual bool MapsTexelsToPixels() const;

 private:
  using Key = std::pair<int, int>;

  std::map<Key, TextRenderer*> rend_map_;
  FontOutline* outline_;
  bool owns_outline_;
  uint32_t handle_;
};

// A darker copy of every glyph behind it, offset by factors of the ascent.
class ShadowFont : public Font {
 public:
  ShadowFont(FontOutline* outline, bool owns_outline, float shadow_dx, float shadow_dy,
             float shadow_brightness);
  static ShadowFont* Load(const InputStream& stream, float shadow_dx, float shadow_dy,
                          float shadow_brightness);

  // The shadow's pixel offset: never 0, so a factor of 0 still shows it.
  int GetOffsetX(const FontBitmap* bitmap) const;
  int GetOffsetY(const FontBitmap* bitmap) const;

  int GetCharLeft(const FontBitmap* bitmap, int c) const override;
  int GetCharRight(const FontBitmap* bitmap, int c) const override;
  int GetAscent(const FontBitmap* bitmap) const override;
  int GetDescent(const FontBitmap* bitmap) const override;
  void EmitChar(const FontBitmap* bitmap, int c, GlyphSink* sink) const override;
  void EmitUnderline(const FontBitmap* bitmap, int x, int y, int width,
                     GlyphSink* sink) const override;

 private:
  float shadow_dx_, shadow_dy_;
  float shadow_brightness_;
};

// Brightness bands from the top of the ascent to the bottom of the descent.
class GradientFont : public Font {
 public:
  // Mid positions lie strictly between -1 (the ascent) and 1 (the descent),
  // in increasing order, each with its brightness.
  GradientFont(FontOutline* outline, bool owns_outline, float top, float bottom,
               const std::vector<float>& mid_pos, const std::vector<float>& mid_brightness);
  GradientFont(FontOutline* outline, float top, float bottom, const std::vector<float>& mid_pos,
               const std::vector<float>& mid_brightness);
  GradientFont(FontOutline* outline, float top, float bottom, float mid_pos, float mid_brightness);
  GradientFont(FontOutline* outline, float top, float bottom);
  static GradientFont* Load(const InputStream& stream, float top, float bottom,
                            const std::vector<float>& mid_pos,
                            const std::vector<float>& mid_brightness);

  // The brightness stops of pixel rows y1..y2 (relative to the baseline),
  // from y1 down to y2. Rows beyond the ascent or descent take the brightness
  // of that end.
  void ComputeBands(const FontBitmap* bitmap, int y1, int y2, std::vector<int>* rows,
                    std::vector<float>* brightness) const;

  void EmitChar(const FontBitmap* bitmap, int c, GlyphSink* sink) const override;
  void EmitUnderline(const FontBitmap* bitmap, int x, int y, int width,
                     GlyphSink* sink) const override;
  // Bands stretch each glyph's rows over its height.
  bool MapsTexelsToPixels() const override;

 private:
  void Init(float top, float bottom, const std::vector<float>& mid_pos,
            const std::vector<float>& mid_brightness);

  std::vector<float> band_pos_;
  std::vector<float> band_brightness_;
};

class TextRendererDisplayLists;

// One line of text in one size and style. Shared: callers give it back with
// Release, after which it may be gone.
class TextRenderer {
 public:
  TextRenderer(Font* font, FontBitmap* bitmap, int size, int flags);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  void Release();

  // A text starts at its first glyph's left edge and ends at the later of its
  // last glyph's right edge and its last advance. Bytes 128-255 have no glyph
  // and no width.
  int GetCharWidth(char c, bool is_first, bool is_last) const;
  int GetTextWidth(const std::string& text, bool trim_first, bool trim_last) const;
  // (x, y) is the top-left of the text's box. Leaves texturing off, the
  // colour set to color, GL_MODELVIEW selected and the fog as it was. The
  // glyphs go to GL in one draw.
  void Render(int x, int y, const std::string& text, const Color& color) const;
  // The same for a text drawn often: glyphs is what BuildMesh made of text,
  // while the atlas's generation stays what it was after BuildMesh.
  void BuildMesh(const std::string& text, TextMesh* glyphs) const;
  void Render(int x, int y, const std::string& text, const TextMesh& glyphs,
              const Color& color) const;
  // The same pixels through one display list call per glyph.
  void RenderPerGlyph(int x, int y, const std::string& text, const Color& color) const;

  Font* GetFont() const { return font_; }
  const FontBitmap* GetBitmap() const { return bitmap_; }
  int GetSize() const { return size_; }
  int GetFlags() const { return flags_; }
  int GetRefCount() const { return ref_count_; }

 private:
  friend class Font;

  // glyphs null: through the display lists.
  void Draw(int x, int y, const std::string& text, const Color& color,
            const TextMesh* glyphs) const;

  int ref_count_;
  // Made again when the atlas has changed since.
  mutable std::unique_ptr<TextRendererDisplayLists> display_lists_;
  Font* font_;
  FontBitmap* bitmap_;
  int size_;
  int flags_;
  mutable TextMesh scratch_mesh_;  // for texts drawn once
  mutable TextMesh underline_;     // built for each draw: it lies where the text does
  mutable int mesh_draws_since_finish_ = 0;
};
