#include "Wexel/text/Font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "Wexel/OpenGl.h"
#include "Wexel/frames/FrameStyle.h"

namespace {

const char kUnit[] = "Wexel/Font";
constexpr int kMeshDrawsPerFinish = 64;

// ---- Live fonts by handle ----

std::map<uint32_t, Font*>& LiveFonts() {
  static std::map<uint32_t, Font*> fonts;
  return fonts;
}

uint32_t RegisterFont(Font* font) {
  static uint32_t last_handle = 0;
  std::map<uint32_t, Font*>& fonts = LiveFonts();
  do {
    ++last_handle;
  } while (last_handle == 0 || fonts.count(last_handle));
  fonts[last_handle] = font;
  return last_handle;
}

// One glyph's textured quad, inside a GL_QUADS batch.
void GlyphQuad(const FontBitmap* bitmap, int c, float dx, float dy, float z, GlyphSink* sink) {
  float tu1, tv1, tu2, tv2;
  bitmap->GetTexCoords(c, &tu1, &tv1, &tu2, &tv2);
  float left = float(bitmap->GetLeft(c)) + dx, right = float(bitmap->GetRight(c) + 1) + dx;
  float top = float(bitmap->GetTop(c)) + dy, bottom = float(bitmap->GetBottom(c) + 1) + dy;
  sink->TexVertex(tu1, tv1, left, top, z);
  sink->TexVertex(tu2, tv1, right, top, z);
  sink->TexVertex(tu2, tv2, right, bottom, z);
  sink->TexVertex(tu1, tv2, left, bottom, z);
}

// The underline bar's quad (columns x..x+width-1), inside a GL_QUADS batch.
void UnderlineQuad(const FontBitmap* bitmap, float x, float y, int width, float z,
                   GlyphSink* sink) {
  float top = y + float(bitmap->GetUnderlinePos());
  float bottom = top + float(bitmap->GetUnderlineThickness());
  sink->Vertex(x, top, z);
  sink->Vertex(x + float(width), top, z);
  sink->Vertex(x + float(width), bottom, z);
  sink->Vertex(x, bottom, z);
}

// Codes 0-127 have a glyph's metrics; bytes 128-255 have none.
bool HasMetrics(char c) { return static_cast<unsigned char>(c) < kFontBitmapChars; }

// v + 1 or v - 1, truncated toward zero: never a zero offset.
int ShadowOffset(double v) { return static_cast<int>(v >= 0 ? v + 1 : v - 1); }

}  // namespace

// ---- The display lists of one renderer ----

class TextRendererDisplayLists : public DisplayLists {
 public:
  TextRendererDisplayLists(const Font* font, const FontBitmap* bitmap)
      : DisplayLists(kFontBitmapChars), font_(font), bitmap_(bitmap),
        generation_(bitmap->GetGeneration()), num_placed_(bitmap->GetNumPlaced()) {}

  // List i draws code i and moves the pen on.
  void Render(int i) override {
    font_->RenderChar(bitmap_, bitmap_->GetTexture(), i);
    glTranslatef(float(font_->GetCharAdvance(bitmap_, i)), 0, 0);
  }

  // Whether the lists still draw what the atlas holds: they were made before
  // glyphs were added or moved.
  bool IsStale() const {
    return generation_ != bitmap_->GetGeneration() || num_placed_ != bitmap_->GetNumPlaced();
  }

 private:
  const Font* font_;
  const FontBitmap* bitmap_;
  unsigned generation_;
  int num_placed_;
};

// ---- Font ----

Font::Font(FontOutline* outline, bool owns_outline)
    : outline_(outline), owns_outline_(owns_outline), handle_(RegisterFont(this)) {}

Font::Font(FontOutline* outline) : Font(outline, false) {}

Font::~Font() {
  LiveFonts().erase(handle_);
  if (owns_outline_) delete outline_;
  if (!rend_map_.empty()) ReportAssertionFailure(kUnit, 261, "rend_map->size() == 0");
}

Font* Font::Load(const InputStream& stream, std::string* why) {
  FontOutline* outline = LoadFontOutline(stream, why);
  return outline ? new Font(outline, true) : nullptr;
}

Font* Font::FromHandle(uint32_t handle) {
  auto it = LiveFonts().find(handle);
  return it == LiveFonts().end() ? nullptr : it->second;
}

TextRenderer* Font::AddRefRenderer(int pixel_size, int flags) {
  Key key(ClampFontPixelSize(pixel_size), flags);
  auto it = rend_map_.find(key);
  if (it != rend_map_.end()) {
    ++it->second->ref_count_;
    return it->second;
  }
  FontBitmap* bitmap =
      outline_->AddRefBitmap(key.first, static_cast<unsigned>(flags), !MapsTexelsToPixels());
  TextRenderer* renderer = new TextRenderer(this, bitmap, key.first, flags);
  rend_map_[key] = renderer;
  return renderer;
}

void Font::ReleaseRenderer(int pixel_size, int flags) {
  Key key(ClampFontPixelSize(pixel_size), flags);
  auto it = rend_map_.find(key);
  if (it == rend_map_.end()) ReportAssertionFailure(kUnit, 280, "rend_map->count(key) > 0");
  if (--it->second->ref_count_ > 0) return;
  delete it->second;
  outline_->ReleaseBitmap(key.first, static_cast<unsigned>(flags), !MapsTexelsToPixels());
  rend_map_.erase(it);
}

int Font::GetCharLeft(const FontBitmap* bitmap, int c) const { return bitmap->GetLeft(c); }
int Font::GetCharRight(const FontBitmap* bitmap, int c) const { return bitmap->GetRight(c); }
int Font::GetCharAdvance(const FontBitmap* bitmap, int c) const { return bitmap->GetAdvance(c); }
int Font::GetAscent(const FontBitmap* bitmap) const { return bitmap->GetAscent(); }
int Font::GetDescent(const FontBitmap* bitmap) const { return bitmap->GetDescent(); }
bool Font::MapsTexelsToPixels() const { return true; }

void Font::RenderChar(const FontBitmap* bitmap, const WexelTexture*, int c) const {
  ImmediateGlyphSink sink;
  EmitChar(bitmap, c, &sink);
}

void Font::EmitChar(const FontBitmap* bitmap, int c, GlyphSink* sink) const {
  if (!bitmap->IsPlaced(c)) return;
  sink->SetTexture(bitmap->GetGlyphTexture(c));
  sink->Begin(GL_QUADS);
  GlyphQuad(bitmap, c, 0, 0, 0, sink);
  sink->End();
}

void Font::RenderUnderline(const FontBitmap* bitmap, int x, int y, int width) const {
  ImmediateGlyphSink sink;
  EmitUnderline(bitmap, x, y, width, &sink);
}

void Font::EmitUnderline(const FontBitmap* bitmap, int x, int y, int width,
                         GlyphSink* sink) const {
  sink->Begin(GL_QUADS);
  UnderlineQuad(bitmap, float(x), float(y), width, 0, sink);
  sink->End();
}

// ---- ShadowFont ----

ShadowFont::ShadowFont(FontOutline* outline, bool owns_outline, float shadow_dx,
                       float shadow_dy, float shadow_brightness)
    : Font(outline, owns_outline), shadow_dx_(shadow_dx), shadow_dy_(shadow_dy),
      shadow_brightness_(shadow_brightness) {}

ShadowFont* ShadowFont::Load(const InputStream& stream, float shadow_dx, float shadow_dy,
                             float shadow_brightness) {
  FontOutline* outline = LoadFontOutline(stream);
  return outline ? new ShadowFont(outline, true, shadow_dx, shadow_dy, shadow_brightness)
                 : nullptr;
}

int ShadowFont::GetOffsetX(const FontBitmap* bitmap) const {
  return ShadowOffset(double(bitmap->GetAscent()) * shadow_dx_);
}

int ShadowFont::GetOffsetY(const FontBitmap* bitmap) const {
  return ShadowOffset(double(bitmap->GetAscent()) * shadow_dy_);
}

int ShadowFont::GetCharLeft(const FontBitmap* bitmap, int c) const {
  return bitmap->GetLeft(c) + std::min(GetOffsetX(bitmap), 0);
}

int ShadowFont::GetCharRight(const FontBitmap* bitmap, int c) const {
  return bitmap->GetRight(c) + std::max(GetOffsetX(bitmap), 0);
}

int ShadowFont::GetAscent(const FontBitmap* bitmap) const {
  return bitmap->GetAscent() + std::max(-GetOffsetY(bitmap), 0);
}

int ShadowFont::GetDescent(const FontBitmap* bitmap) const {
  return bitmap->GetDescent() + std::max(GetOffsetY(bitmap), 0);
}

void ShadowFont::EmitChar(const FontBitmap* bitmap, int c, GlyphSink* sink) const {
  if (!bitmap->IsPlaced(c)) return;
  sink->SetTexture(bitmap->GetGlyphTexture(c));
  sink->Begin(GL_QUADS);
  GlyphQuad(bitmap, c, float(GetOffsetX(bitmap)), float(GetOffsetY(bitmap)),
            1 - shadow_brightness_, sink);
  GlyphQuad(bitmap, c, 0, 0, 0, sink);
  sink->End();
}

void ShadowFont::EmitUnderline(const FontBitmap* bitmap, int x, int y, int width,
                               GlyphSink* sink) const {
  sink->Begin(GL_QUADS);
  UnderlineQuad(bitmap, float(x + GetOffsetX(bitmap)), float(y + GetOffsetY(bitmap)), width,
                1 - shadow_brightness_, sink);
  UnderlineQuad(bitmap, float(x), float(y), width, 0, sink);
  sink->End();
}

// ---- GradientFont ----

GradientFont::GradientFont(FontOutline* outline, bool owns_outline, float top, float bottom,
                           const std::vector<float>& mid_pos,
                           const std::vector<float>& mid_brightness)
    : Font(outline, owns_outline) {
  Init(top, bottom, mid_pos, mid_brightness);
}

GradientFont::GradientFont(FontOutline* outline, float top, float bottom,
                           const std::vector<float>& mid_pos,
                           const std::vector<float>& mid_brightness)
    : GradientFont(outline, false, top, bottom, mid_pos, mid_brightness) {}

GradientFont::GradientFont(FontOutline* outline, float top, float bottom, float mid_pos,
                           float mid_brightness)
    : GradientFont(outline, false, top, bottom, std::vector<float>{mid_pos},
                   std::vector<float>{mid_brightness}) {}

GradientFont::GradientFont(FontOutline* outline, float top, float bottom)
    : GradientFont(outline, false, top, bottom, {}, {}) {}

GradientFont* GradientFont::Load(const InputStream& stream, float top, float bottom,
                                 const std::vector<float>& mid_pos,
                                 const std::vector<float>& mid_brightness) {
  FontOutline* outline = LoadFontOutline(stream);
  return outline ? new GradientFont(outline, true, top, bottom, mid_pos, mid_brightness)
                 : nullptr;
}

bool GradientFont::MapsTexelsToPixels() const { return false; }

void GradientFont::Init(float top, float bottom, const std::vector<float>& mid_pos,
                        const std::vector<float>& mid_brightness) {
  WX_ASSERT_AT(kUnit, 537, mid_pos.size() == mid_brightness.size());
  band_pos_.assign(1, -1.0f);
  band_brightness_.assign(1, top);
  for (size_t i = 0; i < mid_pos.size(); ++i) {
    WX_ASSERT_AT(kUnit, 541, mid_pos[i] > -1 && mid_pos[i] < 1 &&
                                 (i == 0 || mid_pos[i] > mid_pos[i - 1]));
    band_pos_.push_back(mid_pos[i]);
    band_brightness_.push_back(mid_brightness[i]);
  }
  band_pos_.push_back(1.0f);
  band_brightness_.push_back(bottom);
}

void GradientFont::ComputeBands(const FontBitmap* bitmap, int y1, int y2, std::vector<int>* rows,
                                std::vector<float>* brightness) const {
  rows->clear();
  brightness->clear();
  if (y2 < y1) return;
  int n = static_cast<int>(band_pos_.size());
  std::vector<int> p(n);
  for (int i = 0; i < n; ++i) {
    float extent = float(band_pos_[i] >= 0 ? bitmap->GetDescent() : bitmap->GetAscent());
    p[i] = static_cast<int>(band_pos_[i] * extent);
  }
  // Between stops i - 1 and i; above the first stop its own brightness holds.
  auto at = [&](int i, int y) {
    if (i == 0) return band_brightness_[0];
    float b0 = band_brightness_[i - 1], b1 = band_brightness_[i];
    return b0 + (b1 - b0) * float(y - p[i - 1]) / float(p[i] - p[i - 1]);
  };
  for (int i = 0; i < n; ++i) {
    if (y1 < p[i] && rows->empty()) {
      rows->push_back(y1);
      brightness->push_back(at(i, y1));
    }
    if (y1 <= p[i] && p[i] <= y2) {
      rows->push_back(p[i]);
      brightness->push_back(band_brightness_[i]);
    }
    if (p[i] > y2) {
      rows->push_back(y2);
      brightness->push_back(at(i, y2));
      return;
    }
  }
  // The span reaches to or below the last stop: the bottom brightness holds.
  if (rows->empty()) {
    rows->push_back(y1);
    brightness->push_back(band_brightness_[n - 1]);
  }
  if (rows->back() != y2 || rows->size() == 1) {
    rows->push_back(y2);
    brightness->push_back(band_brightness_[n - 1]);
  }
}

void GradientFont::EmitChar(const FontBitmap* bitmap, int c, GlyphSink* sink) const {
  if (!bitmap->IsPlaced(c)) return;
  sink->SetTexture(bitmap->GetGlyphTexture(c));
  int top = bitmap->GetTop(c), bottom = bitmap->GetBottom(c);
  std::vector<int> rows;
  std::vector<float> bright;
  ComputeBands(bitmap, top, bottom, &rows, &bright);
  float tu1, tv1, tu2, tv2;
  bitmap->GetTexCoords(c, &tu1, &tv1, &tu2, &tv2);
  float left = float(bitmap->GetLeft(c)), right = float(bitmap->GetRight(c) + 1);
  sink->Begin(GL_QUAD_STRIP);
  for (size_t k = 0; k < rows.size(); ++k) {
    int s = rows[k];
    float y = float(k == 0 ? s : s + 1), z = 1 - bright[k];
    float tv = top == bottom ? tv1 : tv1 + (tv2 - tv1) * float(s - top) / float(bottom - top);
    sink->TexVertex(tu1, tv, left, y, z);
    sink->TexVertex(tu2, tv, right, y, z);
  }
  sink->End();
}

void GradientFont::EmitUnderline(const FontBitmap* bitmap, int x, int y, int width,
                                 GlyphSink* sink) const {
  int first = bitmap->GetUnderlinePos();
  std::vector<int> rows;
  std::vector<float> bright;
  ComputeBands(bitmap, first, first + bitmap->GetUnderlineThickness() - 1, &rows, &bright);
  sink->Begin(GL_QUAD_STRIP);
  for (size_t k = 0; k < rows.size(); ++k) {
    float e = float(y + (k == 0 ? rows[k] : rows[k] + 1)), z = 1 - bright[k];
    sink->Vertex(float(x), e, z);
    sink->Vertex(float(x) + float(width), e, z);
  }
  sink->End();
}

// ---- TextRenderer ----

TextRenderer::TextRenderer(Font* font, FontBitmap* bitmap, int size, int flags)
    : ref_count_(1), display_lists_(new TextRendererDisplayLists(font, bitmap)), font_(font),
      bitmap_(bitmap), size_(size), flags_(flags) {}

TextRenderer::~TextRenderer() = default;

void TextRenderer::Release() { font_->ReleaseRenderer(size_, flags_); }

int TextRenderer::GetCharWidth(char c, bool is_first, bool is_last) const {
  int code = static_cast<unsigned char>(c);
  if (code >= kFontBitmapChars) return 0;
  int w = font_->GetCharAdvance(bitmap_, code);
  if (is_last) w = std::max(w, font_->GetCharRight(bitmap_, code) + 1);
  if (is_first) w -= font_->GetCharLeft(bitmap_, code);
  return w;
}

int TextRenderer::GetTextWidth(const std::string& text, bool trim_first, bool trim_last) const {
  // Bytes 128-255 take no part, also at the ends: the trims go to the first
  // and last codes that have a glyph's metrics.
  const auto first = std::find_if(text.begin(), text.end(), HasMetrics);
  if (first == text.end()) return 0;
  const auto last = std::find_if(text.rbegin(), text.rend(), HasMetrics).base() - 1;
  int width = 0;
  for (auto it = first; it <= last; ++it) {
    width += GetCharWidth(*it, it == first && trim_first, it == last && trim_last);
  }
  return width;
}

void TextRenderer::BuildMesh(const std::string& text, TextMesh* mesh) const {
  bitmap_->AddGlyphs(text);
  mesh->Clear();
  int pen = 0;
  for (char ch : text) {
    int c = static_cast<unsigned char>(ch);
    if (c >= kFontBitmapChars) continue;
    mesh->SetPenX(float(pen));
    font_->EmitChar(bitmap_, c, mesh);
    pen += font_->GetCharAdvance(bitmap_, c);
  }
}

void TextRenderer::Render(int x, int y, const std::string& text, const Color& color) const {
  if (text.empty()) return;
  BuildMesh(text, &scratch_mesh_);
  Draw(x, y, text, color, &scratch_mesh_);
}

void TextRenderer::Render(int x, int y, const std::string& text, const TextMesh& glyphs,
                          const Color& color) const {
  if (!text.empty()) Draw(x, y, text, color, &glyphs);
}

void TextRenderer::RenderPerGlyph(int x, int y, const std::string& text, const Color& color) const {
  if (!text.empty()) Draw(x, y, text, color, nullptr);
}

namespace {

// The state text draws under while it lives: fog as its layers darken by
// (text whose every vertex lies at z = 0 gets fog factor 1 and so draws the
// same without it, at a good part of the rasteriser's cost; fog the caller
// left on is still fog set to ours), the text's colour, texture unit 1 with
// the fixed pipeline's texturing. After it, texturing is off and the fog
// as it was. Text drawn straight, not into a list, runs on from the text
// before: the units are left as that one left them, and the texturing is
// only left to be settled (Wexel/OpenGl.h).
class TextState {
 public:
  TextState(const Color& color, bool needs_fog, bool straight = false) : straight_(straight) {
    runs_on_ = straight && GlTextTexturingLeftOn();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &page_before_);
    had_fog_ = glIsEnabled(GL_FOG);
    needs_fog_ = needs_fog || had_fog_;
    if (had_fog_) {
      glGetFloatv(GL_FOG_COLOR, old_color_);
      glGetFloatv(GL_FOG_START, &old_start_);
      glGetFloatv(GL_FOG_END, &old_end_);
      glGetIntegerv(GL_FOG_MODE, &old_mode_);
    } else if (needs_fog_) {
      glEnable(GL_FOG);
    }
    if (needs_fog_) runs_on_ = false;
    glFogfv(GL_FOG_COLOR, kBlack.data());
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 1);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glColor4fv(color.data());
    if (GlUseFirstTextureUnit(straight)) runs_on_ = false;
    // Glyphs are sampled where their coordinates say, by the fixed pipeline,
    // whatever program or coordinate generation the application left on.
    fixed_.emplace();
  }
  ~TextState() {
    if (straight_) {
      GlLeaveTextTexturing();
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    if (had_fog_) {
      glFogfv(GL_FOG_COLOR, old_color_);
      glFogf(GL_FOG_START, old_start_);
      glFogf(GL_FOG_END, old_end_);
      glFogi(GL_FOG_MODE, old_mode_);
    } else if (needs_fog_) {
      glDisable(GL_FOG);
    }
  }
  TextState(const TextState&) = delete;
  TextState& operator=(const TextState&) = delete;

  // Whether the text drew in the state the one before left, on the same
  // page: nothing the driver had to take anew.
  bool RanOn() const {
    GLint page = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &page);
    return runs_on_ && page == page_before_;
  }

 private:
  bool straight_;
  bool runs_on_ = false;
  GLint page_before_ = 0;
  GLboolean had_fog_ = GL_FALSE;
  bool needs_fog_ = false;
  GLfloat old_color_[4] = {};
  GLfloat old_start_ = 0, old_end_ = 1;
  GLint old_mode_ = GL_EXP;
  std::optional<FixedFunctionTexturing> fixed_;
};

// The atlas's coordinates are its own, whatever the application left in
// the texture matrix.
void ResetTextureMatrix() {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

// A text's underline and glyphs from their meshes, the glyphs' origin at
// (x, y): the pen moves inside the mesh, the origin stays in the matrix.
void DrawMeshes(int x, int y, const TextMesh& glyphs, const TextMesh& underline, int filter) {
  if (!underline.IsEmpty()) {
    glDisable(GL_TEXTURE_2D);
    underline.Draw(0);
  }
  ResetTextureMatrix();
  if (glyphs.IsEmpty()) return;
  glPushMatrix();
  glTranslatef(float(x), float(y), 0);
  glyphs.Draw(filter);
  glPopMatrix();
}

}  // namespace

void TextRenderer::Draw(int x, int y, const std::string& text, const Color& color,
                        const TextMesh* glyphs) const {
  // Inside Begin OpenGL would draw none of it, also where a list it runs
  // later holds that Begin.
  if (GlBeginOpen()) return;
  bitmap_->AddGlyphs(text);
  // Far beyond any window, and far enough from the int limits that the
  // glyph, shadow and underline offsets added later cannot overflow.
  constexpr long long kMaxOrigin = 1 << 30;
  long long origin_x = x, origin_y = y;
  // The ink starts at x: the left edge taken off is that of the first code
  // drawn, whatever bytes 128-255 come before it.
  const auto first = std::find_if(text.begin(), text.end(), HasMetrics);
  if (first != text.end()) {
    origin_x -= font_->GetCharLeft(bitmap_, static_cast<unsigned char>(*first));
  }
  origin_y += font_->GetAscent(bitmap_);
  x = SaturateToInt(std::clamp(origin_x, -kMaxOrigin, kMaxOrigin));
  y = SaturateToInt(std::clamp(origin_y, -kMaxOrigin, kMaxOrigin));
  int underline_width = flags_ & kFontUnderline ? GetTextWidth(text, true, true) : 0;
  // Glyphs that map texel for texel onto pixels are sampled at texel centres,
  // where the atlas's linear filter gives each texel as it is: nearest gives
  // the same pixels at less cost. Each page is bound as its glyphs come.
  const int filter = font_->MapsTexelsToPixels() ? GL_NEAREST : kAtlasFilter;

  // A list the application records takes the text as its meshes, drawn the
  // same way each time the list runs.
  const GlListMode list = GlListRecording();
  if (list != GlListMode::kNone || glyphs) {
    if (!glyphs) {
      BuildMesh(text, &scratch_mesh_);
      glyphs = &scratch_mesh_;
    }
    underline_.Clear();
    if (underline_width > 0) font_->EmitUnderline(bitmap_, x, y, underline_width, &underline_);
  }
  if (list != GlListMode::kNone) {
    auto frozen = std::make_shared<const std::pair<TextMesh, TextMesh>>(glyphs->Frozen(),
                                                                       underline_.Frozen());
    // The list samples this renderer's atlas pages by name: it keeps them
    // for as long as it lives, whatever becomes of the frame that drew it.
    std::shared_ptr<TextRenderer> atlas(font_->AddRefRenderer(size_, flags_),
                                        [](TextRenderer* renderer) { renderer->Release(); });
    GlRecordInList([frozen, atlas, x, y, color, filter] {
      if (GlBeginOpen()) return;
      const auto& [glyph_mesh, underline_mesh] = *frozen;
      const GlDrawHold hold;
      const TextState state(color, glyph_mesh.HasDepth() || underline_mesh.HasDepth());
      DrawMeshes(x, y, glyph_mesh, underline_mesh, filter);
    });
    if (list == GlListMode::kRecordOnly) return;
  }
  if (glyphs) {
    bool ran_on = false;
    {
      const GlDrawHold hold;
      const TextState state(color, glyphs->HasDepth() || underline_.HasDepth(),
                            list == GlListMode::kNone && GlForeignCallsAnnounced());
      DrawMeshes(x, y, *glyphs, underline_, filter);
      ran_on = underline_.IsEmpty() && state.RanOn();
    }
    // llvmpipe holds 64 KiB of state for each draw that changed it until a
    // finish lets it take its scene again: 1,000 texts held ~60 MB.
    if (!glyphs->IsEmpty() && !ran_on && ++mesh_draws_since_finish_ == kMeshDrawsPerFinish) {
      mesh_draws_since_finish_ = 0;
      if (GlKeepsDrawsUntilFinish()) glFinish();
    }
    return;
  }
  if (display_lists_->IsStale()) {
    display_lists_.reset(new TextRendererDisplayLists(font_, bitmap_));
  }
  const GlDrawHold hold;
  const TextState state(color, true);
  if (underline_width > 0) {
    glDisable(GL_TEXTURE_2D);
    font_->RenderUnderline(bitmap_, x, y, underline_width);
  }
  ResetTextureMatrix();
  // The first page takes the linear filter, which a whole atlas's one page
  // needs; the lists bind each page of the others, where both filters give
  // the same pixels.
  if (const WexelTexture* page = bitmap_->GetTexture()) {
    GlBindTexture(page);
    GlSetBoundTextureFilter(kAtlasFilter);
  }
  // Codes 128-255 have no glyph: they are left out of the list calls.
  std::string codes;
  for (char c : text) {
    if (HasMetrics(c)) codes += c;
  }
  if (!codes.empty()) {
    glPushMatrix();
    glTranslatef(float(x), float(y), 0);
    display_lists_->Call(static_cast<int>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
    glPopMatrix();
  }
}
