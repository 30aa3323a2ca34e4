#include "Wexel/OpenGl.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "Wexel/GlObjects.h"
#include "Wexel/PixelTransfer.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/images/Image.h"
#include "Wexel/platform/Os.h"

namespace {

const char kUnit[] = "Wexel/OpenGl";
const char kHeaderUnit[] = "Wexel/OpenGl.h";

struct TextureFormat {
  int bpp;
  GLenum format;
};

const TextureFormat kTextureFormats[] = {
    {8, GL_ALPHA},
    {16, GL_LUMINANCE_ALPHA},
    {24, GL_RGB},
    {32, GL_RGBA},
};

GLenum FormatForBpp(int bpp) {
  GLenum format = 0;
  for (const TextureFormat& f : kTextureFormats)
    if (f.bpp == bpp) format = f.format;
  WX_ASSERT(kUnit, format != 0);
  return format;
}

bool (*&UploadGate())() {
  static bool (*gate)() = nullptr;
  return gate;
}

bool (*&BeginGate())() {
  static bool (*gate)() = nullptr;
  return gate;
}

struct DrawHold {
  bool (*hold)() = nullptr;
  void (*release)() = nullptr;
};

DrawHold& Hold() {
  static DrawHold hold;
  return hold;
}

struct ListRecorder {
  GlListMode (*mode)() = nullptr;
  void (*record)(std::function<void()>) = nullptr;
};

ListRecorder& Recorder() {
  static ListRecorder recorder;
  return recorder;
}

// Asked once: a driver's limits stay those of its first context.
GLint Limit(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

GLint TextureUnits() {
  static const GLint units = glActiveTexture ? std::max(Limit(GL_MAX_TEXTURE_UNITS), 1) : 1;
  return units;
}

GLint TextureCoordUnits() {
  static const GLint units = glClientActiveTexture ? std::max(Limit(GL_MAX_TEXTURE_COORDS), 1) : 1;
  return units;
}

GLint VertexAttribs() {
  static const GLint attribs = glDisableVertexAttribArray ? Limit(GL_MAX_VERTEX_ATTRIBS) : 0;
  return attribs;
}

const GLenum kTextureTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D,
                                  GL_TEXTURE_CUBE_MAP};

const GLenum kClientArrays[] = {GL_VERTEX_ARRAY,         GL_NORMAL_ARRAY,
                                GL_COLOR_ARRAY,          GL_INDEX_ARRAY,
                                GL_EDGE_FLAG_ARRAY,      GL_FOG_COORD_ARRAY,
                                GL_SECONDARY_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};

const GLenum kTexGens[] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                           GL_TEXTURE_GEN_Q};

struct SortedRect {
  int left, top, right, bottom;
};

SortedRect Sort(int x1, int y1, int x2, int y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void SetTextureWrap(GLint mode) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

}  // namespace

// OpenGL answers no query between Begin and End, and GLU's uploads read
// its answers; while a list is compiled an upload would only be recorded.
bool GlTakesUploads() {
  if (UploadGate()) return UploadGate()();
  if (glGetString(GL_VERSION) == nullptr) return false;
  GLint list = 0;
  glGetIntegerv(GL_LIST_INDEX, &list);
  return list == 0;
}

void SetGlUploadGate(bool (*gate)()) { UploadGate() = gate; }

bool GlBeginOpen() {
  if (BeginGate()) return BeginGate()();
  return glGetString(GL_VERSION) == nullptr;
}

void SetGlBeginGate(bool (*gate)()) { BeginGate() = gate; }

void SetGlDrawHold(bool (*hold)(), void (*release)()) { Hold() = {hold, release}; }

GlDrawHold::GlDrawHold() : held_(Hold().hold && Hold().hold()) {}

GlDrawHold::~GlDrawHold() {
  if (held_ && Hold().release) Hold().release();
}

GlListMode GlListRecording() {
  return Recorder().mode ? Recorder().mode() : GlListMode::kNone;
}

void GlRecordInList(std::function<void()> command) {
  if (Recorder().record) Recorder().record(std::move(command));
}

void SetGlListRecorder(GlListMode (*mode)(), void (*record)(std::function<void()>)) {
  Recorder() = {mode, record};
}

bool GlKeepsDrawsUntilFinish() {
  const GLubyte* renderer = glGetString(GL_RENDERER);
  return renderer && strstr(reinterpret_cast<const char*>(renderer), "llvmpipe");
}

// What the engine knows of the texturing state between its draws.
struct KnownTexturing {
  bool announced = false;     // the application's calls come through GlForeignCall
  bool text_left_on = false;  // GL_TEXTURE_2D on where text would have disabled it
  bool units_used = true;     // units may differ from what GlUseFirstTextureUnit leaves
};

KnownTexturing& Known() {
  static KnownTexturing known;
  return known;
}

bool GlUseFirstTextureUnit(bool may_skip) {
  if (glClientActiveTexture) glClientActiveTexture(GL_TEXTURE0);
  const bool known = may_skip && Known().announced;
  if (known && !Known().units_used) return false;
  for (GLint unit = TextureUnits() - 1; unit >= 0; --unit) {
    if (glActiveTexture) glActiveTexture(GL_TEXTURE0 + unit);
    for (GLenum target : kTextureTargets) {
      if (unit != 0 || target != GL_TEXTURE_2D) glDisable(target);
    }
  }
  if (known) Known().units_used = false;
  return true;
}

void SetGlForeignCallsAnnounced(bool announced) {
  GlSettleTextTexturing();
  Known().announced = announced;
  Known().units_used = true;
}

bool GlForeignCallsAnnounced() { return Known().announced; }

void GlLeaveTextTexturing() {
  if (Known().announced) {
    Known().text_left_on = true;
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

bool GlTextTexturingLeftOn() { return Known().text_left_on; }

void GlSettleTextTexturing() {
  if (!Known().text_left_on) return;
  Known().text_left_on = false;
  glDisable(GL_TEXTURE_2D);
}

void GlForeignCall() {
  GlSettleTextTexturing();
  Known().units_used = true;
}

void GlForgetKnownTexturing() {
  Known().text_left_on = false;
  Known().units_used = true;
}

void GlDisableClientArrays() {
  for (GLint unit = TextureCoordUnits() - 1; unit > 0; --unit) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (glClientActiveTexture) glClientActiveTexture(GL_TEXTURE0);
  for (GLenum array : kClientArrays) glDisableClientState(array);
  for (GLint i = 0; i < VertexAttribs(); ++i) glDisableVertexAttribArray(GLuint(i));
  if (glBindBuffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
}

FixedFunctionTexturing::FixedFunctionTexturing() {
  if (glUseProgram) {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    program_ = unsigned(program);
    if (program_ != 0) glUseProgram(0);
  }
  for (size_t i = 0; i < std::size(kTexGens); ++i) {
    if (glIsEnabled(kTexGens[i])) {
      glDisable(kTexGens[i]);
      texgens_ |= 1u << i;
    }
  }
}

FixedFunctionTexturing::~FixedFunctionTexturing() {
  for (size_t i = 0; i < std::size(kTexGens); ++i) {
    if (texgens_ & 1u << i) glEnable(kTexGens[i]);
  }
  if (program_ != 0) glUseProgram(program_);
}

void GlDrawToWindowBackBuffer() {
  if (GlBeginOpen()) glEnd();
  GLint list = 0;
  glGetIntegerv(GL_LIST_INDEX, &list);
  if (list != 0) glEndList();  // a buffer chosen now would only be recorded
  if (glBindFramebuffer) glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  // Mesa lets go of the front buffer once it draws again.
  glClear(GL_COLOR_BUFFER_BIT);
}

// A window in the tests' headless mode counts as created but has no
// context; uploads wait for a real one.
bool HasCurrentContext() {
  const WexelWindow* w = window();
  return w && w->IsCreated() && w->GetOsData() && Os::HasGlContext(w->GetOsData());
}

// ---- WexelTexture ----

WexelTexture::WexelTexture(Image* image, int mag_filter, int min_filter, bool mipmapped)
    : gl_id_(0),
      image_(image),
      owns_image_(false),
      mag_filter_(mag_filter),
      min_filter_(min_filter),
      mipmapped_(mipmapped),
      waiting_(false),
      registry_id_(0) {
  WX_ASSERT_AT(kUnit, 33, image != 0);
  registry_id_ = gTextureRegistry.push_back(this);
  if (HasCurrentContext()) GlInit();
}

WexelTexture::WexelTexture(int width, int height, int filter, std::function<void()> refill)
    : gl_id_(0),
      image_(nullptr),
      owns_image_(false),
      mag_filter_(filter),
      min_filter_(filter),
      mipmapped_(false),
      waiting_(false),
      registry_id_(0),
      width_(width),
      height_(height),
      refill_(std::move(refill)) {
  registry_id_ = gTextureRegistry.push_back(this);
  if (HasCurrentContext()) GlInit();
}

WexelTexture::~WexelTexture() {
  GlShutDown();
  gTextureRegistry.erase(registry_id_);
  if (owns_image_) delete image_;
}

WexelTexture* WexelTexture::Load(InputStream stream, int mag_filter, int min_filter) {
  Image* image = Image::Load(stream);
  if (!image) return nullptr;
  WexelTexture* texture = new WexelTexture(image, mag_filter, min_filter);
  texture->owns_image_ = true;
  return texture;
}

WexelTexture* WexelTexture::LoadWithColorKey(InputStream stream, const Color& key, int tolerance,
                                             int mag_filter, int min_filter) {
  Image* image = Image::LoadWithColorKey(stream, key, tolerance);
  if (!image) return nullptr;
  WexelTexture* texture = new WexelTexture(image, mag_filter, min_filter);
  texture->owns_image_ = true;
  return texture;
}

void WexelTexture::GlInit() {
  WX_ASSERT_AT(kUnit, 48, gl_id_ == 0);
  if (!GlTakesUploads()) return;  // made at the first bind outside
  GLuint id = 0;
  glGenTextures(1, &id);
  SetGlId(id);
  Upload();
}

void WexelTexture::SetGlId(unsigned id) {
  NoteLibraryTextureName(gl_id_, id);
  gl_id_ = id;
}

namespace {

// The engine's pixels reach its textures as they are, for the uploads of
// one scope: packed rows of the given length (0: as wide as the upload), read
// from client memory even where the application left a buffer bound for
// unpacking, and no pixel transfer (scales 1, biases 0, no maps). The
// application's settings go back after. Kept by hand: the application may
// have filled the attribute stacks.
class PlainUpload {
 public:
  explicit PlainUpload(GLint row_length) {
    const GLint packed[] = {1, row_length, 0, 0};
    for (int i = 0; i < 4; ++i) {
      glGetIntegerv(kUnpack[i], &saved_unpack_[i]);
      glPixelStorei(kUnpack[i], packed[i]);
    }
    if (glBindBuffer) {
      glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer_);
      if (buffer_ != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    // Changed only where the application moved it: each change costs the
    // driver a new pixel path.
    for (size_t i = 0; i < std::size(kPixelTransferModes); ++i) {
      const PixelTransferMode& mode = kPixelTransferModes[i];
      glGetFloatv(mode.name, &saved_transfer_[i]);
      if (saved_transfer_[i] != mode.identity) {
        glPixelTransferf(mode.name, mode.identity);
        transferred_ |= 1u << i;
      }
    }
  }
  ~PlainUpload() {
    for (int i = 0; i < 4; ++i) glPixelStorei(kUnpack[i], saved_unpack_[i]);
    if (buffer_ != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(buffer_));
    for (size_t i = 0; i < std::size(kPixelTransferModes); ++i) {
      if (transferred_ & 1u << i) glPixelTransferf(kPixelTransferModes[i].name, saved_transfer_[i]);
    }
  }
  PlainUpload(const PlainUpload&) = delete;
  PlainUpload& operator=(const PlainUpload&) = delete;

 private:
  static constexpr GLenum kUnpack[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH,
                                       GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
  GLint saved_unpack_[4];
  GLint buffer_ = 0;
  GLfloat saved_transfer_[std::size(kPixelTransferModes)];
  unsigned transferred_ = 0;  // bit i: kPixelTransferModes[i] set to its identity here
};

}  // namespace

void GlPrepareTextDrawing(int width, int height) {
  if (width <= 0 || height <= 0) return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(-1, 1, -1);
  glScalef(2.0f / float(width), -2.0f / float(height), 1);
  glMatrixMode(GL_MODELVIEW);
  GLuint id = 0;
  glGenTextures(1, &id);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  {
    const PlainUpload packed(0);
    const unsigned char texels[16] = {};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 4, 4, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels);
  }
  // tu, tv, x, y, z: one pixel at the top left, wound as glyphs are.
  const GLfloat quad[] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0};
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  GlDisableClientArrays();
  glInterleavedArrays(GL_T2F_V3F, 0, quad);
  glDrawArrays(GL_QUADS, 0, 4);
  glPopClientAttrib();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &id);
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void WexelTexture::UploadWaiting() {
  GlSettleTextTexturing();
  if (!GlTakesUploads()) return;
  if (!waiting_) {
    // Cells that changed while the list was compiled, for the list's draws.
    if (HasPending()) UploadPending();
    return;
  }
  // The application's binding and enable stay as they were.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  const GLboolean enabled = glIsEnabled(GL_TEXTURE_2D);
  Upload();
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  if (enabled) glEnable(GL_TEXTURE_2D);
}

void WexelTexture::Upload() {
  waiting_ = false;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, gl_id_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter_);
  if (!image_) {
    // Storage only: the driver's copy is the one picture, cleared here and
    // drawn again by the owner.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    {
      const PlainUpload none(0);  // null means no pixels, not the buffer's first
      glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width_, height_, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                   nullptr);
    }
    glDisable(GL_TEXTURE_2D);
    queued_.clear();
    SendRect(0, 0, width_, height_, nullptr);
    if (refill_) refill_();
    return;
  }
  GLenum format = FormatForBpp(image_->GetBpp());
  // The whole padded block with its full mipmap chain, whatever the
  // minification filter, so a filter change later never lacks levels; or,
  // for a texture made without mipmaps, its one level only. Rows
  // are packed: at 1 to 3 bytes a pixel the smaller levels' rows end
  // anywhere, so the default 4-byte alignment would read past them.
  const PlainUpload packed(0);
  if (mipmapped_) {
    // Built under a mipmap filter: Mesa sizes a texture's storage by the
    // filter at its first level, and under a plain one it would keep that
    // level in storage of its own, a second copy of the picture, until the
    // texture is first drawn. The texture's own filter comes after.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, format, image_->GetInternalWidth(),
                      image_->GetInternalHeight(), format, GL_UNSIGNED_BYTE, image_->GetPixels());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter_);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), image_->GetInternalWidth(),
                 image_->GetInternalHeight(), 0, format, GL_UNSIGNED_BYTE, image_->GetPixels());
  }
  glDisable(GL_TEXTURE_2D);
  pending_x2_ = pending_x1_;
}

void WexelTexture::GlShutDown() {
  if (gl_id_ != 0) {
    GLuint id = gl_id_;
    glDeleteTextures(1, &id);
  }
  SetGlId(0);
  waiting_ = false;
  pending_x2_ = pending_x1_;  // the next upload sends the whole image
  queued_.clear();            // or has it sent again
}

void WexelTexture::UpdateRect(int x, int y, int width, int height) {
  WX_ASSERT(kUnit, !mipmapped_ && image_);
  // A texture not uploaded yet gets the whole image with its first upload.
  if (gl_id_ == 0 || waiting_ || width <= 0 || height <= 0) return;
  if (pending_x2_ > pending_x1_) {
    pending_x1_ = std::min(pending_x1_, x);
    pending_y1_ = std::min(pending_y1_, y);
    pending_x2_ = std::max(pending_x2_, x + width);
    pending_y2_ = std::max(pending_y2_, y + height);
  } else {
    pending_x1_ = x;
    pending_y1_ = y;
    pending_x2_ = x + width;
    pending_y2_ = y + height;
  }
  if (GlTakesUploads()) UploadPending();
}

void WexelTexture::UploadPending() {
  if (!image_) {
    std::vector<QueuedRect> queued;
    queued.swap(queued_);
    for (const QueuedRect& r : queued) {
      SubImage(r.x, r.y, r.width, r.height, r.pixels.empty() ? nullptr : r.pixels.data());
    }
    return;
  }
  // Level 0 only, straight from the image's rows; the binding the caller
  // had stays.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, gl_id_);
  {
    const PlainUpload rows(image_->GetInternalWidth());
    GLenum format = FormatForBpp(image_->GetBpp());
    glTexSubImage2D(GL_TEXTURE_2D, 0, pending_x1_, pending_y1_, pending_x2_ - pending_x1_,
                    pending_y2_ - pending_y1_, format, GL_UNSIGNED_BYTE,
                    image_->GetPixel(pending_x1_, pending_y1_));
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  pending_x2_ = pending_x1_;
}

void WexelTexture::SendRect(int x, int y, int width, int height, const unsigned char* pixels) {
  WX_ASSERT(kUnit, !image_);
  if (gl_id_ == 0 || waiting_ || width <= 0 || height <= 0) return;
  if (GlTakesUploads()) {
    SubImage(x, y, width, height, pixels);
    return;
  }
  QueuedRect r{x, y, width, height, {}};
  if (pixels) r.pixels.assign(pixels, pixels + size_t(width) * height);
  queued_.push_back(std::move(r));
}

void WexelTexture::SubImage(int x, int y, int width, int height, const unsigned char* pixels) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, gl_id_);
  {
    const PlainUpload rows(width);
    if (pixels) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
    } else {
      // Zeros a band at a time: a buffer the size of the rectangle would
      // cost as much memory as the texture.
      const int band = std::max(1, std::min(height, (64 << 10) / width));
      const std::vector<unsigned char> zeros(size_t(width) * band);
      for (int top = y; top < y + height; top += band) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, top, width, std::min(band, y + height - top),
                        GL_ALPHA, GL_UNSIGNED_BYTE, zeros.data());
      }
    }
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

void GlBindTexture(const WexelTexture* texture) {
  // No texture is made const.
  WexelTexture* t = const_cast<WexelTexture*>(texture);
  if ((t->gl_id_ == 0 || t->waiting_) && HasCurrentContext()) {
    if (GlTakesUploads()) {
      if (t->gl_id_ == 0) {
        t->GlInit();
      } else {
        t->Upload();
      }
    } else if (GlBeginOpen()) {
      return;  // nothing is bound inside Begin and End
    } else if (t->gl_id_ == 0) {
      // A list is compiled: the name is made now (GenTextures is not
      // compiled), the list records the bind, and the picture follows when
      // the list is ended.
      GLuint id = 0;
      glGenTextures(1, &id);
      t->SetGlId(id);
      t->waiting_ = id != 0;
    }
  }
  if (t->HasPending() && GlTakesUploads()) t->UploadPending();
  WX_ASSERT_AT(kHeaderUnit, 126, texture->gl_id_);
  Known().text_left_on = false;  // on now by the caller's wish
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture->gl_id_);
}

unsigned GlPreparedTexture(const WexelTexture* texture) {
  GlSettleTextTexturing();
  WexelTexture* t = const_cast<WexelTexture*>(texture);
  if (!HasCurrentContext() || !GlTakesUploads()) return t->waiting_ ? 0 : t->gl_id_;
  if (t->gl_id_ == 0 || t->waiting_ || t->HasPending()) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    const GLboolean enabled = glIsEnabled(GL_TEXTURE_2D);
    if (t->gl_id_ == 0) {
      t->GlInit();
    } else if (t->waiting_) {
      t->Upload();
    }
    if (t->HasPending()) t->UploadPending();
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    if (enabled) glEnable(GL_TEXTURE_2D);
  }
  return t->gl_id_;
}

namespace {

std::vector<GLuint>& DroppedVertices() {
  static std::vector<GLuint> dropped;
  return dropped;
}

}  // namespace

unsigned GlKeepVertices(const std::vector<float>& t2f_v3f) {
  if (!glGenVertexArrays || !glGenBuffers || !HasCurrentContext() || !GlTakesUploads()) return 0;
  GlDeleteDroppedVertices();
  GLint bound = 0, client_unit = GL_TEXTURE0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  if (glClientActiveTexture) glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client_unit);
  GLuint buffer = 0, vertex_array = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(t2f_v3f.size() * sizeof(float)), t2f_v3f.data(),
               GL_STATIC_DRAW);
  glGenVertexArrays(1, &vertex_array);
  glBindVertexArray(vertex_array);
  if (glClientActiveTexture) glClientActiveTexture(GL_TEXTURE0);
  glInterleavedArrays(GL_T2F_V3F, 0, nullptr);
  glBindVertexArray(0);
  // The vertex array object keeps the buffer; its name goes.
  glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound));
  glDeleteBuffers(1, &buffer);
  if (glClientActiveTexture) glClientActiveTexture(GLenum(client_unit));
  return vertex_array;
}

void GlDropVertices(unsigned vertex_array) {
  if (vertex_array != 0) DroppedVertices().push_back(vertex_array);
}

void GlDeleteDroppedVertices() {
  std::vector<GLuint>& dropped = DroppedVertices();
  if (dropped.empty() || !HasCurrentContext() || !GlTakesUploads()) return;
  glDeleteVertexArrays(GLsizei(dropped.size()), dropped.data());
  dropped.clear();
}

void GlForgetDroppedVertices() {
  GlDeleteDroppedVertices();
  DroppedVertices().clear();
}

void GlSetBoundTextureFilter(int filter) {
  // Set without asking first: Mesa passes over a value the texture already
  // has, while asking marks every texture changed, and llvmpipe then stores
  // its whole fragment state anew at the next draw.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// ---- DisplayList ----

DisplayList::DisplayList() : list_id_(0), registry_id_(gDisplayListRegistry.push_back(this)) {}

DisplayList::~DisplayList() {
  GlShutDown();
  gDisplayListRegistry.erase(registry_id_);
}

void DisplayList::Call() {
  GlSettleTextTexturing();
  if (list_id_ != 0) {
    glCallList(list_id_);
    return;
  }
  // Without a list name, or while another list is compiled, the commands
  // are drawn directly.
  if (!GlTakesUploads()) {
    Render();
    return;
  }
  list_id_ = glGenLists(1);
  if (list_id_ == 0) {
    Render();
    return;
  }
  glNewList(list_id_, GL_COMPILE_AND_EXECUTE);
  Render();
  glEndList();
}

void DisplayList::GlShutDown() {
  if (list_id_ != 0) glDeleteLists(list_id_, 1);
  list_id_ = 0;
}

// ---- DisplayLists ----

DisplayLists::DisplayLists(int num_lists)
    : num_lists_(num_lists), base_id_(0), registry_id_(gDisplayListsRegistry.push_back(this)) {}

DisplayLists::~DisplayLists() {
  GlShutDown();
  gDisplayListsRegistry.erase(registry_id_);
}

void DisplayLists::Call(int n, unsigned type, const void* lists) {
  GlSettleTextTexturing();
  // Another list's compile would take these lists' commands, and calling
  // them from it leaves a list that calls names Mesa may walk unchecked.
  if (type == GL_UNSIGNED_BYTE && !GlTakesUploads()) {
    const auto* indices = static_cast<const unsigned char*>(lists);
    for (int i = 0; i < n; ++i) {
      if (indices[i] < num_lists_) Render(indices[i]);
    }
    return;
  }
  if (base_id_ == 0) {
    if (num_lists_ <= 0) return;
    base_id_ = glGenLists(num_lists_);
    if (base_id_ == 0) return;
    for (int i = 0; i < num_lists_; ++i) {
      glNewList(base_id_ + i, GL_COMPILE);
      Render(i);
      glEndList();
    }
  }
  glListBase(base_id_);
  glCallLists(n, type, lists);
}

void DisplayLists::GlShutDown() {
  if (base_id_ != 0) glDeleteLists(base_id_, num_lists_);
  base_id_ = 0;
}

// ---- 2D drawing ----

void DrawRectangle(int x1, int y1, int x2, int y2) {
  GlSettleTextTexturing();
  glBegin(GL_LINE_LOOP);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glVertex2f(x1 + 0.5f, y2 + 0.5f);
  glEnd();
}

void DrawLine(int x1, int y1, int x2, int y2) {
  GlSettleTextTexturing();
  // A line's last pixel is left out by GL's diamond rule; the points light
  // both ends whatever the direction.
  glBegin(GL_LINES);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glEnd();
  glBegin(GL_POINTS);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glEnd();
}

void FillRectangle(int x1, int y1, int x2, int y2) {
  GlSettleTextTexturing();
  SortedRect r = Sort(x1, y1, x2, y2);
  glBegin(GL_QUADS);
  glVertex2i(r.left, r.top);
  glVertex2i(r.right + 1, r.top);
  glVertex2i(r.right + 1, r.bottom + 1);
  glVertex2i(r.left, r.bottom + 1);
  glEnd();
}

void DrawTexturedRectangle(int x1, int y1, int x2, int y2, float tu1, float tv1, float tu2,
                           float tv2, bool clamp, const WexelTexture* texture, const Color& color) {
  const FixedFunctionTexturing fixed;
  glColor4fv(color.data());
  GlBindTexture(texture);
  if (clamp) SetTextureWrap(GL_CLAMP);
  SortedRect r = Sort(x1, y1, x2, y2);
  glBegin(GL_QUADS);
  glTexCoord2f(tu1, tv1);
  glVertex2i(r.left, r.top);
  glTexCoord2f(tu2, tv1);
  glVertex2i(r.right + 1, r.top);
  glTexCoord2f(tu2, tv2);
  glVertex2i(r.right + 1, r.bottom + 1);
  glTexCoord2f(tu1, tv2);
  glVertex2i(r.left, r.bottom + 1);
  glEnd();
  if (clamp) SetTextureWrap(GL_REPEAT);
  glDisable(GL_TEXTURE_2D);
}

void DrawRotatedTexturedRectangle(int x1, int y1, int x2, int y2, float degrees, bool mirror,
                                  const WexelTexture* texture, const Color& color) {
  float theta = degrees * 3.1415927f / 180.0f;
  float s = std::sin(theta);
  float c = std::cos(theta);
  const FixedFunctionTexturing fixed;
  glColor4fv(color.data());
  GlBindTexture(texture);
  SetTextureWrap(GL_CLAMP);

  // The square is as wide as the rectangle; its height only moves the centre.
  float cx = (x1 + x2 + 1) * 0.5f;
  float cy = (y1 + y2 + 1) * 0.5f;
  float h = (std::abs(x2 - x1) + 1) * 0.5f;
  const Image* image = texture->GetImage();
  float umax = float(image->GetWidth()) / float(image->GetInternalWidth());
  float vmax = float(image->GetHeight()) / float(image->GetInternalHeight());

  struct Corner {
    float dx, dy, u, v;
  };
  const float u_left = mirror ? umax : 0.0f;
  const float u_right = mirror ? 0.0f : umax;
  const Corner corners[4] = {
      {-h, -h, u_left, 0.0f},
      {h, -h, u_right, 0.0f},
      {h, h, u_right, vmax},
      {-h, h, u_left, vmax},
  };
  glBegin(GL_QUADS);
  for (const Corner& k : corners) {
    glTexCoord2f(k.u, k.v);
    glVertex2f(cx + k.dx * c - k.dy * s, cy + k.dx * s + k.dy * c);
  }
  glEnd();

  SetTextureWrap(GL_REPEAT);
  glDisable(GL_TEXTURE_2D);
}
