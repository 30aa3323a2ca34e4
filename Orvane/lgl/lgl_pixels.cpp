#include "Orvane/lgl/lgl_pixels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "Orvane/lgl/lgl_driver.h"
#include "Orvane/lgl/lgl_enums.h"
#include "Orvane/lgl/lgl_frame.h"
#include "Orvane/lgl/lgl_lists.h"

namespace lgl {

namespace {

uint64_t Times(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

uint64_t Plus(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// Components of a pixel; a format OpenGL would refuse counts as the most.
uint64_t Components(GLenum format) {
  switch (format) {
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
    case GL_BGR:
      return 3;
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_INTENSITY:
      return 1;
    default:
      return 4;
  }
}

// A packed type holds a whole pixel in one element.
bool IsPacked(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_DOUBLE:
      return false;
    default:
      return true;
  }
}

uint64_t NonNegative(GLint value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

struct StoreNames {
  GLenum row_length, skip_pixels, skip_rows, alignment;
};

constexpr StoreNames kUnpackNames = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS,
                                     GL_UNPACK_SKIP_ROWS, GL_UNPACK_ALIGNMENT};
constexpr StoreNames kPackNames = {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS,
                                   GL_PACK_ALIGNMENT};

// The settings of a two-dimensional image, unpacked or packed.
Unpack CurrentStore(const StoreNames& names) {
  Unpack store;
  glGetIntegerv(names.row_length, &store.row_length);
  glGetIntegerv(names.skip_pixels, &store.skip_pixels);
  glGetIntegerv(names.skip_rows, &store.skip_rows);
  glGetIntegerv(names.alignment, &store.alignment);
  return store;
}

// The copies Mesa looks up a colour read buffer for: a legal target (it
// refuses others first) and a format that is neither depth nor stencil.
bool CopiesColour(int dimensions, GLenum target, GLenum internal_format) {
  switch (internal_format) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
    case GL_STENCIL_INDEX:
    case GL_STENCIL_INDEX1:
    case GL_STENCIL_INDEX4:
    case GL_STENCIL_INDEX8:
    case GL_STENCIL_INDEX16:
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
    case GL_DEPTH32F_STENCIL8:
      return false;
    default:
      break;
  }
  if (dimensions == 1) return target == GL_TEXTURE_1D;
  return target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE ||
         target == GL_TEXTURE_1D_ARRAY ||
         (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
}

constexpr GLenum kUnpackSettings[UnpackSettings::kCount] = {
    GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,  GL_UNPACK_ROW_LENGTH,   GL_UNPACK_SKIP_ROWS,
    GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES,
};

// Rows of whole bytes, most significant bit first.
constexpr UnpackSettings kWholeBytes = {{GL_FALSE, GL_FALSE, 0, 0, 0, 1, 0, 0}};

constexpr GLint kStippleSide = 32;
constexpr uint64_t kStippleBytes = kStippleSide * kStippleSide / 8;

// A setting that decides where a stipple's bytes lie, and the value OpenGL
// starts with, under which they are the 128 of the pattern.
struct StippleSetting {
  GLint Unpack::*value;
  GLenum StoreNames::*name;
  GLint initial;
};

constexpr StippleSetting kStippleSettings[] = {
    {&Unpack::row_length, &StoreNames::row_length, 0},
    {&Unpack::skip_pixels, &StoreNames::skip_pixels, 0},
    {&Unpack::skip_rows, &StoreNames::skip_rows, 0},
    {&Unpack::alignment, &StoreNames::alignment, 4},
};

// "a", "a and b", "a, b and c".
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// Refuses settings under which OpenGL would reach past the stipple's 128
// bytes (`bytes` of them), naming them and how to set them back: a table of
// more entries is no way out, for the stipple always has 128. Of the
// settings changed, those whose setting back the others' would not make do
// without.
[[noreturn]] void RefuseStippleStore(lua_State* L, const char* fn, const std::string& where,
                                     const char* prefix, const StoreNames& names,
                                     const Unpack& store, uint64_t bytes, const char* reach,
                                     const char* table) {
  std::vector<const StippleSetting*> named;
  for (const StippleSetting& setting : kStippleSettings) {
    if (store.*setting.value != setting.initial) named.push_back(&setting);
  }
  for (auto kept = named.begin(); kept != named.end();) {
    Unpack trial = store;
    for (const StippleSetting* other : named) {
      if (other != *kept) trial.*other->value = other->initial;
    }
    kept = BitmapBytes(trial, kStippleSide, kStippleSide) <= kStippleBytes ? named.erase(kept)
                                                                           : kept + 1;
  }
  std::vector<std::string> under, calls;
  for (const StippleSetting* setting : named) {
    const std::string name = EnumToName(names.*setting->name);
    under.push_back(name + " " + std::to_string(store.*setting->value));
    calls.push_back("gl.PixelStore('" + name + "', " + std::to_string(setting->initial) + ")");
  }
  LglError(L, kLglHelp,
           "%s settings refused in %s %s - under %s OpenGL would %s %llu bytes, and the %s has "
           "%llu: set %s back with %s",
           prefix, fn, where.c_str(), Joined(under).c_str(), reach,
           static_cast<unsigned long long>(bytes), table,
           static_cast<unsigned long long>(kStippleBytes), named.size() > 1 ? "them" : "it",
           Joined(calls).c_str());
}

// The size of the read framebuffer object's read buffer, which OpenGL
// clips a copy from it to. False where gl cannot tell: the window (OpenGL
// does not give its size), no buffer, a cube map's face (only the first
// face's size can be asked for), a driver without direct state access.
bool ReadAttachmentSize(GLint* width, GLint* height) {
  GLint framebuffer = 0, buffer = GL_NONE;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_READ_BUFFER, &buffer);
  if (framebuffer == 0 || buffer == GL_NONE || !GLEW_ARB_direct_state_access ||
      !glGetFramebufferAttachmentParameteriv || !glGetNamedRenderbufferParameteriv ||
      !glGetTextureLevelParameteriv) {
    return false;
  }
  auto attachment = [buffer](GLenum name) {
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GLenum(buffer), name, &value);
    return value;
  };
  const GLint type = attachment(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
  const GLuint object = GLuint(attachment(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
  if (type == GL_RENDERBUFFER) {
    glGetNamedRenderbufferParameteriv(object, GL_RENDERBUFFER_WIDTH, width);
    glGetNamedRenderbufferParameteriv(object, GL_RENDERBUFFER_HEIGHT, height);
    return true;
  }
  if (type != GL_TEXTURE || attachment(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE) != 0) {
    return false;
  }
  const GLint level = attachment(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL);
  glGetTextureLevelParameteriv(object, level, GL_TEXTURE_WIDTH, width);
  glGetTextureLevelParameteriv(object, level, GL_TEXTURE_HEIGHT, height);
  return true;
}

// Whether OpenGL, clipping a copy of that region to the read buffer, finds
// nothing to read; where the buffer's size is not known, only a region
// wholly below or left of it is known to be outside.
bool ReadsNothing(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (int64_t(x) + width <= 0 || int64_t(y) + height <= 0) return true;
  GLint buffer_width = 0, buffer_height = 0;
  return ReadAttachmentSize(&buffer_width, &buffer_height) &&
         (std::max(x, 0) >= buffer_width || std::max(y, 0) >= buffer_height);
}

}  // namespace

uint64_t UnpackedBytes(const Unpack& unpack, GLenum format, GLenum type, Element element,
                       GLint width, GLint height, GLint depth, int dimensions) {
  if (width <= 0 || height <= 0 || depth <= 0) return 0;
  const uint64_t size = ElementSize(element);
  const uint64_t pixel = Times(size, IsPacked(type) ? 1 : Components(format));
  const uint64_t row_pixels = NonNegative(unpack.row_length > 0 ? unpack.row_length : width);
  const uint64_t row_bytes = Times(pixel, row_pixels);
  const uint64_t alignment = std::max<uint64_t>(NonNegative(unpack.alignment), 1);
  const uint64_t row_stride =
      size >= alignment ? row_bytes : Times(alignment, Plus(row_bytes, alignment - 1) / alignment);

  uint64_t bytes = Times(Plus(NonNegative(unpack.skip_pixels), NonNegative(width)), pixel);
  const uint64_t rows_before = Plus(NonNegative(unpack.skip_rows), NonNegative(height - 1));
  bytes = Plus(bytes, Times(rows_before, row_stride));
  if (dimensions == 3) {
    const uint64_t rows = NonNegative(unpack.image_height > 0 ? unpack.image_height : height);
    const uint64_t image_stride = Times(row_stride, rows);
    const uint64_t images_before = Plus(NonNegative(unpack.skip_images), NonNegative(depth - 1));
    bytes = Plus(bytes, Times(images_before, image_stride));
  }
  return bytes;
}

uint64_t BitmapBytes(const Unpack& store, GLint width, GLint height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t row_pixels = NonNegative(store.row_length > 0 ? store.row_length : width);
  const uint64_t alignment = std::max<uint64_t>(NonNegative(store.alignment), 1);
  const uint64_t row_stride = Times(alignment, Plus(row_pixels, 8 * alignment - 1) / (8 * alignment));
  // A row's pixels start skip_pixels bits into it.
  const uint64_t last_row = Plus(Plus(NonNegative(store.skip_pixels), NonNegative(width)), 7) / 8;
  const uint64_t rows_before = Plus(NonNegative(store.skip_rows), NonNegative(height - 1));
  return Plus(Times(rows_before, row_stride), last_row);
}

void SetStipple(lua_State* L, const char* fn, const char* label, const GLubyte table[128]) {
  RefuseBoundBuffer(L, fn, label, GL_PIXEL_UNPACK_BUFFER_BINDING, "PIXEL_UNPACK_BUFFER");
  const Unpack store = CurrentStore(kUnpackNames);
  const uint64_t bytes = BitmapBytes(store, kStippleSide, kStippleSide);
  if (bytes > kStippleBytes) {
    RefuseStippleStore(L, fn, std::string("for parameter ") + label, "UNPACK_", kUnpackNames,
                       store, bytes, "read", "table");
  }
  // gl reads the pattern out itself (within the bytes checked above) and
  // hands it over as whole bytes: Mesa, copying a stipple whose rows start
  // inside a byte, writes one byte past the end of its copy, and a list
  // takes the pattern as the settings read it now.
  GLint lsb_first = GL_FALSE;
  glGetIntegerv(GL_UNPACK_LSB_FIRST, &lsb_first);
  const uint64_t row_pixels = store.row_length > 0 ? store.row_length : kStippleSide;
  const uint64_t alignment = std::max(store.alignment, 1);
  const uint64_t row_stride = alignment * ((row_pixels + 8 * alignment - 1) / (8 * alignment));
  std::array<GLubyte, kStippleBytes> pattern = {};
  for (GLint row = 0; row < kStippleSide; ++row) {
    const GLubyte* source = table + (NonNegative(store.skip_rows) + row) * row_stride;
    for (GLint x = 0; x < kStippleSide; ++x) {
      const uint64_t bit = NonNegative(store.skip_pixels) + x;
      const unsigned mask = lsb_first ? 1u << (bit % 8) : 0x80u >> (bit % 8);
      if (source[bit / 8] & mask) pattern[row * kStippleSide / 8 + x / 8] |= 0x80u >> (x % 8);
    }
  }
  auto set = [pattern] {
    const UnpackAs whole_bytes(kWholeBytes);
    glPolygonStipple(pattern.data());
  };
  if (ListRecordsOnly()) {
    RecordCall(set);
    return;
  }
  if (ListRecording() && RefusedInsideRecordedBegin()) return;
  set();
  if (ListRecording()) RecordCall(set);
}

void ReadStipple(lua_State* L, const char* fn, GLubyte pattern[128]) {
  GLint buffer = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &buffer);
  const Unpack store = CurrentStore(kPackNames);
  const uint64_t bytes = BitmapBytes(store, kStippleSide, kStippleSide);
  // A bound pack buffer takes what OpenGL writes (an offset it cannot hold
  // is refused by OpenGL).
  if (buffer == 0 && bytes > kStippleBytes) {
    RefuseStippleStore(L, fn, "for its result", "PACK_", kPackNames, store, bytes, "write",
                       "result");
  }
  glGetPolygonStipple(pattern);
}

bool ListTakesImage(GLenum target) {
  return target != GL_PROXY_TEXTURE_1D && target != GL_PROXY_TEXTURE_2D &&
         target != GL_PROXY_TEXTURE_3D;
}

UnpackSettings CurrentUnpack() {
  UnpackSettings settings;
  for (size_t i = 0; i < UnpackSettings::kCount; ++i) {
    glGetIntegerv(kUnpackSettings[i], &settings.values[i]);
  }
  return settings;
}

UnpackAs::UnpackAs(const UnpackSettings& settings) : saved_(CurrentUnpack()) {
  for (size_t i = 0; i < UnpackSettings::kCount; ++i) {
    glPixelStorei(kUnpackSettings[i], settings.values[i]);
  }
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer_);
  if (buffer_ != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

UnpackAs::~UnpackAs() {
  for (size_t i = 0; i < UnpackSettings::kCount; ++i) {
    glPixelStorei(kUnpackSettings[i], saved_.values[i]);
  }
  if (buffer_ != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(buffer_));
}

UndoPixelTransfer::UndoPixelTransfer() {
  // Inside Begin OpenGL answers nothing, and refuses the copy.
  if (!OpenGlAnswers()) return;
  // A framebuffer object reads the right rows: only the window needs it.
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  if (read != 0) return;
  bool identity = true;
  for (size_t i = 0; i < std::size(kPixelTransferModes); ++i) {
    glGetFloatv(kPixelTransferModes[i].name, &saved_[i]);
    identity = identity && saved_[i] == kPixelTransferModes[i].identity;
  }
  if (identity) return;
  changed_ = true;
  for (const PixelTransferMode& mode : kPixelTransferModes) {
    glPixelTransferf(mode.name, mode.identity);
  }
}

UndoPixelTransfer::~UndoPixelTransfer() {
  if (!changed_) return;
  for (size_t i = 0; i < std::size(kPixelTransferModes); ++i) {
    glPixelTransferf(kPixelTransferModes[i].name, saved_[i]);
  }
}

void RefuseBoundBuffer(lua_State* L, const char* fn, const char* label, GLenum binding,
                       const char* target) {
  GLint bound = 0;
  glGetIntegerv(binding, &bound);
  if (bound != 0) {
    LglError(L, kLglHelp,
             "Buffer bound in %s for parameter %s - %s is bound, so OpenGL would not read the "
             "table",
             fn, label, target);
  }
}

void CheckPixels(lua_State* L, const char* fn, const char* label, const TypedData& data,
                 GLenum format, GLint width, GLint height, GLint depth, int dimensions) {
  RefuseBoundBuffer(L, fn, label, GL_PIXEL_UNPACK_BUFFER_BINDING, "PIXEL_UNPACK_BUFFER");
  Unpack unpack;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpack.row_length);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpack.skip_pixels);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpack.skip_rows);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack.alignment);
  if (dimensions == 3) {
    glGetIntegerv(GL_UNPACK_IMAGE_HEIGHT, &unpack.image_height);
    glGetIntegerv(GL_UNPACK_SKIP_IMAGES, &unpack.skip_images);
  }
  const uint64_t bytes =
      UnpackedBytes(unpack, format, data.type, data.element, width, height, depth, dimensions);
  const uint64_t size = ElementSize(data.element);
  const uint64_t needed = bytes / size + (bytes % size != 0);
  if (data.count() < needed) {
    LglError(L, kLglHelp,
             "Table too short in %s for parameter %s - Expected at least %llu, got %zu", fn, label,
             static_cast<unsigned long long>(needed), data.count());
  }
}

bool CopiesFromNoReadBuffer(int dimensions, GLenum target, GLenum internal_format) {
  if (!CopiesColour(dimensions, target, internal_format)) return false;
  GLint read = GL_NONE;
  glGetIntegerv(GL_READ_BUFFER, &read);
  return read == GL_NONE;
}

void CheckReadBuffer(lua_State* L, const char* fn, int dimensions, GLenum target,
                     GLenum internal_format) {
  // Inside a Begin that runs, OpenGL answers nothing and refuses the copy.
  if (!OpenGlAnswers() || !CopiesFromNoReadBuffer(dimensions, target, internal_format)) return;
  LglError(L, kLglHelp,
           "No read buffer in %s - the read buffer is NONE, and OpenGL refuses a copy from none",
           fn);
}

void CopyPixelsWithin(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  // Inside a Begin that runs, OpenGL answers nothing and refuses the copy.
  if (type == GL_COLOR && width > 0 && height > 0 && OpenGlAnswers()) {
    GLboolean mapped = GL_FALSE;
    glGetBooleanv(GL_MAP_COLOR, &mapped);
    if (mapped && ReadsNothing(x, y, width, height)) {
      // OpenGL checks this copy as it would the whole, and copies nothing.
      glCopyPixels(x, y, 0, 0, type);
      return;
    }
  }
  glCopyPixels(x, y, width, height, type);
}

}  // namespace lgl
