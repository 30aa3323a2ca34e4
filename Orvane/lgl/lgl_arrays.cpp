#include "Orvane/lgl/lgl_arrays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvane/lgl/lgl_driver.h"
#include "Orvane/lgl/lgl_frame.h"
#include "Orvane/lgl/lgl_framebuffers.h"
#include "Orvane/lgl/lgl_lists.h"
#include "Orvane/lgl/lgl_pixels.h"

namespace lgl {

namespace {

// A table's array that OpenGL took for one of its client arrays, with the
// size it was given as (GL_BGRA for colours in that order).
struct Kept {
  GLint size;
  GLint components;  // elements a vertex
  TypedData data;

  uint64_t Vertices() const { return components > 0 ? data.count() / components : 0; }
};

// An enabled array, as a draw would read it: what it gives (a vertex, a
// colour, coordinates of a unit) and, where gl gave it, the table's array.
struct Source {
  enum Kind { kBuffer, kGiven, kUnknown };
  std::string name;
  Kind kind;
  uint64_t vertices;
  Attribute attribute;
  GLuint slot;
  std::shared_ptr<const Kept> kept;
};

struct ClientArrays {
  std::vector<std::shared_ptr<const Kept>> kept;
  // The arrays OpenGL pointed at when each level of the client attribute
  // stack was pushed: a pop may point OpenGL at them again.
  std::vector<std::vector<const void*>> pushed;
  // What was enabled just before the current Begin; known only when the
  // script had set up arrays by then.
  std::vector<Source> at_begin;
  bool at_begin_known = false;
  // Whether OpenGL may be inside Begin. It may be wrongly true (a Begin
  // OpenGL refused for a reason of its own, a list that ended one); where it
  // is false, gl confirms it before reading what OpenGL holds.
  bool inside_begin = false;
  // Where the script entered that Begin; no call where gl did not see it.
  BeginSite entered;
  bool arrays_used = false;
  // Whether OpenGL draws to the framebuffer bound: it refuses a Begin
  // where the framebuffer is incomplete. Where the errors are counted, a
  // refused Begin is known from its error instead, whatever the reason.
  bool draws = true;
  std::optional<uint64_t> errors_before_begin;
};

ClientArrays& Arrays() {
  static ClientArrays arrays;
  return arrays;
}

struct FixedArray {
  GLenum enabled;
  GLenum pointer;
  GLenum binding;
  const char* name;
  Attribute attribute;  // for those gl gives a table
};

constexpr FixedArray kFixedArrays[] = {
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_BUFFER_BINDING, "VERTEX_ARRAY",
     Attribute::kVertex},
    {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER, GL_NORMAL_ARRAY_BUFFER_BINDING, "NORMAL_ARRAY",
     Attribute::kNormal},
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_BUFFER_BINDING, "COLOR_ARRAY",
     Attribute::kColor},
    {GL_INDEX_ARRAY, GL_INDEX_ARRAY_POINTER, GL_INDEX_ARRAY_BUFFER_BINDING, "INDEX_ARRAY",
     Attribute::kIndex},
    {GL_EDGE_FLAG_ARRAY, GL_EDGE_FLAG_ARRAY_POINTER, GL_EDGE_FLAG_ARRAY_BUFFER_BINDING,
     "EDGE_FLAG_ARRAY", Attribute::kEdgeFlag},
    {GL_FOG_COORD_ARRAY, GL_FOG_COORD_ARRAY_POINTER, GL_FOG_COORD_ARRAY_BUFFER_BINDING,
     "FOG_COORD_ARRAY", Attribute::kFogCoord},
    {GL_SECONDARY_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY_POINTER,
     GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING, "SECONDARY_COLOR_ARRAY", Attribute::kSecondaryColor},
};

constexpr FixedArray kTexCoordArray = {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_POINTER,
                                       GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING,
                                       "TEXTURE_COORD_ARRAY", Attribute::kTexCoord};

// Before a call OpenGL refuses inside Begin: learns whether OpenGL really is.
void Verify() {
  ClientArrays& arrays = Arrays();
  if (arrays.inside_begin && OpenGlAnswers()) {
    arrays.inside_begin = false;
    arrays.at_begin_known = false;
    ReleaseReadFramebuffer();
  }
}

// Before reading what OpenGL holds where gl believes it outside Begin: a
// list compiled and run at once can take OpenGL inside by ways of the
// driver's own. Asking costs nothing outside.
void Confirm() {
  ClientArrays& arrays = Arrays();
  if (!arrays.inside_begin && !OpenGlAnswers()) {
    arrays.inside_begin = true;
    arrays.at_begin_known = false;
    arrays.entered = BeginSite();
  }
}

// The script line that called fn: the nearest with a line, as a tail call
// or pcall leaves none.
BeginSite CallSite(lua_State* L, const char* fn) {
  BeginSite site;
  site.call = fn;
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline <= 0) continue;
    std::copy(std::begin(ar.short_src), std::end(ar.short_src), std::begin(site.source));
    site.line = ar.currentline;
    break;
  }
  return site;
}

// Whether the draw framebuffer is complete. Asked only outside Begin.
bool DrawFramebufferComplete() {
  if (!glCheckFramebufferStatus) return true;
  GLint draw = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  return draw == 0 || glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool IsPrimitive(GLenum mode) { return mode <= GL_POLYGON; }

const void* Pointer(GLenum name) {
  void* pointer = nullptr;
  glGetPointerv(name, &pointer);
  return pointer;
}

// The kept array OpenGL reads at that address; null for any other.
std::shared_ptr<const Kept> FindKept(const void* pointer) {
  for (const std::shared_ptr<const Kept>& kept : Arrays().kept) {
    if (kept->data.data() == pointer) return kept;
  }
  return nullptr;
}

Source Classify(std::string name, Attribute attribute, GLuint slot, const void* pointer,
                GLint buffer) {
  if (buffer != 0) return {std::move(name), Source::kBuffer, 0, attribute, slot, nullptr};
  if (std::shared_ptr<const Kept> kept = FindKept(pointer)) {
    const uint64_t vertices = kept->Vertices();
    return {std::move(name), Source::kGiven, vertices, attribute, slot, std::move(kept)};
  }
  return {std::move(name), Source::kUnknown, 0, attribute, slot, nullptr};
}

void AddIfEnabled(const FixedArray& array, std::string name, GLuint slot,
                  std::vector<Source>* sources) {
  if (!glIsEnabled(array.enabled)) return;
  GLint buffer = 0;
  glGetIntegerv(array.binding, &buffer);
  sources->push_back(
      Classify(std::move(name), array.attribute, slot, Pointer(array.pointer), buffer));
}

// Calls visit(unit) with each texture unit the client active unit, then
// restores the active one.
template <class Visit>
void ForEachClientUnit(Visit visit) {
  if (!glClientActiveTexture) {
    visit(0);
    return;
  }
  GLint active = GL_TEXTURE0, units = 1;
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
  for (GLint unit = 0; unit < units; ++unit) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    visit(unit);
  }
  glClientActiveTexture(active);
}

// Every enabled array with where its vertices come from.
std::vector<Source> EnabledArrays() {
  std::vector<Source> sources;
  for (const FixedArray& array : kFixedArrays) AddIfEnabled(array, array.name, 0, &sources);
  ForEachClientUnit([&sources](GLint unit) {
    AddIfEnabled(kTexCoordArray, "TEXTURE_COORD_ARRAY of unit " + std::to_string(unit + 1),
                 GLuint(unit), &sources);
  });
  if (glGetVertexAttribiv && glGetVertexAttribPointerv) {
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint i = 0; i < attributes; ++i) {
      GLint enabled = 0, buffer = 0;
      glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
      if (!enabled) continue;
      glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
      void* pointer = nullptr;
      glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
      sources.push_back(Classify("vertex attribute array " + std::to_string(i), Attribute::kGeneric,
                                 GLuint(i), pointer, buffer));
    }
  }
  return sources;
}

void CheckReach(lua_State* L, const char* fn, const char* label, const std::vector<Source>& sources,
                uint64_t vertices) {
  for (const Source& source : sources) {
    if (source.kind == Source::kUnknown) {
      LglError(L, kLglHelp,
               "No array in %s for parameter %s - %s is enabled without a table given "
               "through gl",
               fn, label, source.name.c_str());
    }
    if (source.kind == Source::kGiven && source.vertices < vertices) {
      LglError(L, kLglHelp,
               "Array too short in %s for parameter %s - %s holds %llu vertices, "
               "the call reads %llu",
               fn, label, source.name.c_str(), static_cast<unsigned long long>(source.vertices),
               static_cast<unsigned long long>(vertices));
    }
  }
}

// The arrays a call reads: as OpenGL has them, or inside Begin, where it
// answers nothing, as they were just before. A list being compiled reads
// them there too, whatever OpenGL then does with the call itself.
std::vector<Source> ReadArrays(lua_State* L, const char* fn, const char* label) {
  Confirm();
  const ClientArrays& arrays = Arrays();
  if (!arrays.inside_begin) return EnabledArrays();
  if (!arrays.at_begin_known) {
    LglError(L, kLglHelp,
             "No array in %s for parameter %s - no table was given through gl "
             "before gl.Begin",
             fn, label);
  }
  return arrays.at_begin;
}

// The arrays OpenGL points at now, of the kinds gl gives.
std::vector<const void*> PointersInUse() {
  std::vector<const void*> pointers = {Pointer(GL_VERTEX_ARRAY_POINTER),
                                       Pointer(GL_COLOR_ARRAY_POINTER)};
  ForEachClientUnit(
      [&pointers](GLint) { pointers.push_back(Pointer(GL_TEXTURE_COORD_ARRAY_POINTER)); });
  return pointers;
}

// Follows the client attribute stack. A level pushed while gl kept nothing
// is noted late, with more arrays than it holds: they are only kept longer.
void FollowPushes(const std::vector<const void*>& in_use) {
  ClientArrays& arrays = Arrays();
  GLint depth = 0;
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
  const size_t levels = static_cast<size_t>(std::max(depth, 0));
  arrays.pushed.resize(std::min(arrays.pushed.size(), levels));
  while (arrays.pushed.size() < levels) arrays.pushed.push_back(in_use);
}

// Frees the arrays OpenGL can no longer reach: none is pointed at, and no
// level of the client attribute stack holds a pointer a pop could restore.
void Collect() {
  ClientArrays& arrays = Arrays();
  if (arrays.inside_begin || arrays.kept.empty()) return;
  const std::vector<const void*> in_use = PointersInUse();
  FollowPushes(in_use);
  const auto reachable = [&arrays, &in_use](const std::shared_ptr<const Kept>& kept) {
    const void* pointer = kept->data.data();
    if (std::find(in_use.begin(), in_use.end(), pointer) != in_use.end()) return true;
    for (const std::vector<const void*>& level : arrays.pushed) {
      if (std::find(level.begin(), level.end(), pointer) != level.end()) return true;
    }
    return false;
  };
  arrays.kept.erase(std::remove_if(arrays.kept.begin(), arrays.kept.end(),
                                   [&reachable](const std::shared_ptr<const Kept>& kept) {
                                     return !reachable(kept);
                                   }),
                    arrays.kept.end());
}

// Points OpenGL's array away from a kept one, keeping its size and type.
void LetGo(PointerEntry entry, GLenum pointer, GLenum size, GLenum type) {
  if (!FindKept(Pointer(pointer))) return;
  GLint components = 4, element = GL_FLOAT;
  glGetIntegerv(size, &components);
  glGetIntegerv(type, &element);
  entry(components, static_cast<GLenum>(element), 0, nullptr);
}

int ReleaseKeptArrays(lua_State*) {
  ClientArrays& arrays = Arrays();
  // A Begin and a list the closing state left open end with it, so that
  // OpenGL can let go of its arrays and the next state starts outside both.
  EndOpenListAndBegin();
  if (!arrays.kept.empty()) {
    GLint buffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    if (buffer != 0) glBindBuffer(GL_ARRAY_BUFFER, 0);  // a null pointer, not an offset
    LetGo(glVertexPointer, GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE);
    LetGo(glColorPointer, GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE);
    ForEachClientUnit([](GLint) {
      LetGo(glTexCoordPointer, GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE,
            GL_TEXTURE_COORD_ARRAY_TYPE);
    });
    if (buffer != 0) glBindBuffer(GL_ARRAY_BUFFER, buffer);
  }
  // A level of the client attribute stack outlives the state: the next
  // state's pop points OpenGL at the arrays it holds, so they stay, and go
  // once no level holds them.
  ClientArrays next;
  next.kept = std::move(arrays.kept);
  next.pushed = std::move(arrays.pushed);
  arrays = std::move(next);
  Collect();
  return 0;
}

bool IsIndexType(GLenum type) {
  return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT;
}

uint64_t HighestIndex(const TypedData& indices, size_t count) {
  uint32_t highest = 0;
  for (size_t i = 0; i < count; ++i) highest = std::max(highest, indices.Index(i));
  return highest;
}

// A packed type holds a whole vertex in one integer.
GLint ElementsPerVertex(GLint size, GLenum type) {
  if (type == GL_UNSIGNED_INT_2_10_10_10_REV || type == GL_INT_2_10_10_10_REV) return 1;
  return size == GL_BGRA ? 4 : size;
}

constexpr char kReleaseKey[] = "lgl.client_arrays";

}  // namespace

void KeepClientArray(lua_State* L, const char* fn, const char* label, PointerEntry entry,
                     GLenum pointer_name, GLint size, TypedData data) {
  Verify();
  ClientArrays& arrays = Arrays();
  if (!arrays.inside_begin) RefuseBoundBuffer(L, fn, label, GL_ARRAY_BUFFER_BINDING, "ARRAY_BUFFER");
  entry(size, data.type, 0, data.data());
  // Inside Begin OpenGL refuses the call: nothing to keep then.
  if (!arrays.inside_begin && Pointer(pointer_name) == data.data()) {
    arrays.kept.push_back(
        std::make_shared<const Kept>(Kept{size, ElementsPerVertex(size, data.type), std::move(data)}));
  }
  AfterClientStateChange();
}

void CheckDrawArrays(lua_State* L, const char* fn, const char* first_label, const char* count_label,
                     GLint first, GLint count) {
  if (count <= 0) return;  // OpenGL reads nothing
  if (first < 0) {
    LglError(L, kLglHelp, "Vertex out of range in %s for parameter %s: %d", fn, first_label, first);
  }
  Verify();
  CheckReach(L, fn, count_label, ReadArrays(L, fn, count_label),
             uint64_t(first) + uint64_t(count));
}

void CheckDrawElements(lua_State* L, const char* fn, const char* label, const TypedData& indices,
                       size_t count) {
  RefuseBoundBuffer(L, fn, label, GL_ELEMENT_ARRAY_BUFFER_BINDING, "ELEMENT_ARRAY_BUFFER");
  if (!IsIndexType(indices.type) || count == 0) return;  // OpenGL refuses, or reads nothing
  Verify();
  CheckReach(L, fn, label, ReadArrays(L, fn, label), HighestIndex(indices, count) + 1);
}

void CheckDrawRangeElements(lua_State* L, const char* fn, const char* count_label,
                            const char* data_label, const TypedData& indices, GLint start,
                            GLint end, GLint count) {
  if (count > 0 && static_cast<size_t>(count) > indices.count()) {
    LglError(L, kLglHelp,
             "Count out of range in %s for parameter %s - Expected at most %zu, got %d", fn,
             count_label, indices.count(), count);
  }
  RefuseBoundBuffer(L, fn, data_label, GL_ELEMENT_ARRAY_BUFFER_BINDING, "ELEMENT_ARRAY_BUFFER");
  if (!IsIndexType(indices.type) || count <= 0) return;
  // OpenGL trusts the range: Mesa takes the vertices from start to end and
  // reads an index outside them past what it took. OpenGL refuses an end
  // below start itself.
  if (uint32_t(start) <= uint32_t(end)) {
    for (size_t i = 0; i < size_t(count); ++i) {
      const uint32_t index = indices.Index(i);
      if (index < uint32_t(start) || index > uint32_t(end)) {
        LglError(L, kLglHelp,
                 "Index out of range in %s for parameter %s - Expected %u to %u, got %u at "
                 "position %zu",
                 fn, data_label, uint32_t(start), uint32_t(end), index, i + 1);
      }
    }
  }
  // OpenGL may read every vertex up to end, whatever the indices say.
  const uint64_t highest = std::max<uint64_t>(HighestIndex(indices, size_t(count)), uint32_t(end));
  Verify();
  CheckReach(L, fn, data_label, ReadArrays(L, fn, data_label), highest + 1);
}

void CheckArrayElement(lua_State* L, const char* fn, const char* label, GLuint index) {
  CheckReach(L, fn, label, ReadArrays(L, fn, label), uint64_t(index) + 1);
}

// Before a Begin that runs: notes what ArrayElement may read inside while
// OpenGL still answers.
void BeforeBegin() {
  Verify();  // a Begin inside Begin is refused the way asking is
  Confirm();
  ClientArrays& arrays = Arrays();
  if (arrays.inside_begin) return;
  const bool counted = ErrorsCounted();
  arrays.errors_before_begin.reset();
  if (!counted) arrays.draws = DrawFramebufferComplete();
  ReleaseReadFramebuffer();  // one a Begin ended behind gl's back left
  HoldReadFramebuffer();
  arrays.at_begin_known = arrays.arrays_used;
  if (arrays.at_begin_known) arrays.at_begin = EnabledArrays();
  if (counted) arrays.errors_before_begin = ErrorCount();
}

void AfterBegin(GLenum mode) {
  ClientArrays& arrays = Arrays();
  if (arrays.inside_begin) return;  // refused, as the Begin before it entered
  if (arrays.errors_before_begin) {
    arrays.inside_begin = ErrorCount() == *arrays.errors_before_begin;
  } else {
    // OpenGL refuses every other mode, and any where it cannot draw, so
    // asking then costs nothing.
    arrays.inside_begin = (IsPrimitive(mode) && arrays.draws) || !OpenGlAnswers();
  }
  if (!arrays.inside_begin) ReleaseReadFramebuffer();
}

void NoteBeginEntered(lua_State* L, const char* fn, bool was_inside) {
  ClientArrays& arrays = Arrays();
  if (arrays.inside_begin && !was_inside) arrays.entered = CallSite(L, fn);
}

void AfterEnd() {
  ClientArrays& arrays = Arrays();
  arrays.inside_begin = false;
  arrays.at_begin_known = false;
  ReleaseReadFramebuffer();
}

bool BeginWouldEnter() { return DrawFramebufferComplete(); }

bool BelievedInsideBegin() { return Arrays().inside_begin; }

bool SurelyOutsideBegin() {
  Confirm();
  return !Arrays().inside_begin;
}

bool InsideBeginAsAnswered() {
  Verify();
  return Arrays().inside_begin;
}

bool InsideBeginAsAsked() {
  Verify();
  Confirm();
  return Arrays().inside_begin;
}

BeginSite EnteredBegin() {
  const ClientArrays& arrays = Arrays();
  return arrays.inside_begin ? arrays.entered : BeginSite();
}

BeginSite SiteOfCall(lua_State* L, const char* fn) { return CallSite(L, fn); }

void AfterClientStateChange() {
  Verify();
  ClientArrays& arrays = Arrays();
  arrays.arrays_used = true;
  // Inside Begin OpenGL refused the change: what it reads there stays.
  if (arrays.inside_begin) return;
  arrays.at_begin_known = false;
  Collect();
}

namespace {

constexpr GLenum kPacked = GL_UNSIGNED_INT_2_10_10_10_REV;

// How an integer colour component becomes a float, by type: drawn from
// arrays (the driver's vertex fetch: c / (2^b - 1), or c / (2^(b-1) - 1) and
// at least -1 where c is signed), and given by ArrayElement (Mesa's own
// attribute calls: (2c + 1) / (2^b - 1) where c is signed). Each is worked
// in the floats they work it in, so that a list draws to the bit what the
// direct call draws. llvmpipe's fetch, made by its code generator, works
// 32-bit components otherwise: a signed one made a float first and scaled
// in floats, of an unsigned one only the top 23 bits (c >> 9), over
// 2^23 - 1. Where its entry is null, its fetch is the others'.
struct IntegerColour {
  GLenum type;
  GLfloat (*drawn)(double c);
  GLfloat (*drawn_by_llvmpipe)(double c);
  GLfloat (*element)(double c);
};

constexpr IntegerColour kIntegerColours[] = {
    {GL_UNSIGNED_BYTE, [](double c) { return GLfloat(c) * (1.0f / 255.0f); }, nullptr,
     [](double c) { return GLfloat(c) / 255.0f; }},
    {GL_BYTE, [](double c) { return std::max(GLfloat(c) * (1.0f / 127.0f), -1.0f); }, nullptr,
     [](double c) { return (2.0f * GLfloat(c) + 1.0f) * (1.0f / 255.0f); }},
    {GL_UNSIGNED_SHORT, [](double c) { return GLfloat(c) * (1.0f / 65535.0f); }, nullptr,
     [](double c) { return GLfloat(c) * (1.0f / 65535.0f); }},
    {GL_SHORT, [](double c) { return std::max(GLfloat(c) * (1.0f / 32767.0f), -1.0f); }, nullptr,
     [](double c) { return (2.0f * GLfloat(c) + 1.0f) * (1.0f / 65535.0f); }},
    {GL_UNSIGNED_INT, [](double c) { return GLfloat(c * (1.0 / 4294967295.0)); },
     [](double c) {
       const GLfloat top = GLfloat(uint32_t(c) >> 9) * (1.0f / 8388608.0f);  // exact
       return top * GLfloat(8388608.0 / 8388607.0);
     },
     [](double c) { return GLfloat(c * double(1.0f / 4294967295.0)); }},
    {GL_INT, [](double c) { return std::max(GLfloat(c * (1.0 / 2147483647.0)), -1.0f); },
     [](double c) { return GLfloat(c) * GLfloat(1.0 / 2147483647.0); },
     [](double c) { return GLfloat((2.0f * GLfloat(c) + 1.0f) * double(1.0f / 4294967294.0)); }},
};

// How this driver's vertex fetch makes a float of c.
GLfloat Drawn(const IntegerColour& integer, double c) {
  if (integer.drawn_by_llvmpipe && DriverIsLlvmpipe()) return integer.drawn_by_llvmpipe(c);
  return integer.drawn(c);
}

// The value of array element `index` as OpenGL reads it into a list, from a
// draw or from ArrayElement (`drawn` false): integer colours normalised,
// and the components not given as OpenGL fills them.
std::array<GLfloat, 4> ElementOf(const Source& source, uint64_t index, bool drawn) {
  const Kept& kept = *source.kept;
  const TypedData& data = kept.data;
  const bool normalised = source.attribute == Attribute::kColor;
  std::array<GLfloat, 4> value = {0, 0, 0, 1};
  if (data.type == kPacked) {
    const uint32_t bits = data.Index(index);
    const uint32_t parts[] = {bits & 1023, bits >> 10 & 1023, bits >> 20 & 1023, bits >> 30};
    for (int c = 0; c < 4; ++c) {
      value[c] = normalised ? GLfloat(parts[c]) / (c < 3 ? 1023.0f : 3.0f) : GLfloat(parts[c]);
    }
  } else {
    const IntegerColour* integer = nullptr;
    for (const IntegerColour& row : kIntegerColours) {
      if (normalised && row.type == data.type) integer = &row;
    }
    for (GLint c = 0; c < kept.components && c < 4; ++c) {
      const double raw = data.Value(index * uint64_t(kept.components) + uint64_t(c));
      value[c] = !integer ? GLfloat(raw) : drawn ? Drawn(*integer, raw) : integer->element(raw);
    }
  }
  if (kept.size == GL_BGRA) std::swap(value[0], value[2]);
  return value;
}

// Element `index` of every enabled array into the list being recorded, the
// vertex last, as OpenGL's ArrayElement gives them, its values as a draw
// reads them where `drawn`.
void RecordElement(const std::vector<Source>& sources, uint64_t index, bool drawn) {
  const Source* vertex = nullptr;
  for (const Source& source : sources) {
    if (source.attribute == Attribute::kVertex) {
      vertex = &source;
      continue;
    }
    const std::array<GLfloat, 4> v = ElementOf(source, index, drawn);
    RecordAttribute(source.attribute, source.slot, v[0], v[1], v[2], v[3]);
  }
  if (vertex) {
    const std::array<GLfloat, 4> v = ElementOf(*vertex, index, drawn);
    RecordAttribute(Attribute::kVertex, 0, v[0], v[1], v[2], v[3]);
  }
}

// The arrays a draw recorded now reads, each one a table gl gave (checked
// against the draw before); an array read from a buffer cannot be kept.
std::vector<Source> RecordedArrays(lua_State* L, const char* fn, const char* label) {
  std::vector<Source> sources = ReadArrays(L, fn, label);
  for (const Source& source : sources) {
    if (source.kind != Source::kGiven) {
      LglError(L, kLglHelp,
               "No array in %s for parameter %s - %s is enabled without a table given "
               "through gl",
               fn, label, source.name.c_str());
    }
  }
  return sources;
}

// A draw OpenGL compiles as an error: inside a Begin of the list's, or of a
// mode that is no primitive.
bool RecordedAsError(GLenum mode) {
  if (RecordedBeginOpen()) {
    RecordError(GL_INVALID_OPERATION);
    return true;
  }
  if (!IsPrimitive(mode)) {
    RecordError(GL_INVALID_ENUM);
    return true;
  }
  return false;
}

template <class Element>
void RecordElements(lua_State* L, const char* fn, const char* label, GLenum mode, size_t count,
                    Element element) {
  const std::vector<Source> sources = RecordedArrays(L, fn, label);
  RecordBegin(mode);
  for (size_t i = 0; i < count; ++i) RecordElement(sources, element(i), true);
  RecordEnd();
}

}  // namespace

void RecordDrawArrays(lua_State* L, const char* fn, const char* label, GLenum mode, GLint first,
                      GLint count) {
  if (RecordedAsError(mode)) return;
  if (count < 0) {
    RecordError(GL_INVALID_VALUE);
    return;
  }
  RecordElements(L, fn, label, mode, size_t(count),
                 [first](size_t i) { return uint64_t(first) + i; });
}

void RecordDrawElements(lua_State* L, const char* fn, const char* label, GLenum mode,
                        const TypedData& indices, GLint count) {
  if (RecordedAsError(mode)) return;
  if (!IsIndexType(indices.type)) {
    RecordError(GL_INVALID_ENUM);
    return;
  }
  RecordElements(L, fn, label, mode, size_t(count),
                 [&indices](size_t i) { return uint64_t(indices.Index(i)); });
}

void RecordDrawRangeElements(lua_State* L, const char* fn, const char* label, GLenum mode,
                             GLint start, GLint end, GLint count, const TypedData& indices) {
  if (RecordedAsError(mode)) return;
  if (count < 0 || !IsIndexType(indices.type) || end < start) {
    RecordError(count >= 0 && !IsIndexType(indices.type) ? GL_INVALID_ENUM : GL_INVALID_VALUE);
    return;
  }
  RecordDrawElements(L, fn, label, mode, indices, count);
}

void RecordArrayElement(lua_State* L, const char* fn, const char* label, GLuint index) {
  RecordElement(RecordedArrays(L, fn, label), index, false);
}

void ReleaseClientArraysWith(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kReleaseKey);
  const bool tied = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (tied) return;
  lua_newuserdata(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, ReleaseKeptArrays);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kReleaseKey);
}

}  // namespace lgl
