/*
 * Opens the gl library in a Lua state and holds the error paths that every wrapper shares.
 * RegisterGl fills the enum tables once per process, notes the current context's texture units and
 * driver, ties the kept client arrays to L, opens the generated wrappers as table gl and then adds
 * the short roads. Each message goes through LglError, which puts kLglHelp before the formatted
 * text and raises it as a Lua error. The converters here refuse numbers out of range before any
 * cast.
 */
#include "Orvane/lgl/lgl_frame.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Orvane/lgl/lgl.h"
#include "Orvane/lgl/lgl_arrays.h"
#include "Orvane/lgl/lgl_generated.h"
#include "Orvane/lgl/lgl_immediate.h"
#include "Orvane/lgl/lgl_lists.h"

namespace {

bool gEnumsAdded = false;

void AddEnums() {
  int count = 0;
  const lgl::EnumEntry* entries = lgl::GeneratedEnums(&count);
  for (int i = 0; i < count; ++i) AddEnum(entries[i].value, entries[i].name, entries[i].alias_only);
  // Checked only after every entry is in, so each collision AddEnum reports reaches stderr before
  // the abort.
  if (EnumTableBroken()) {
    std::fprintf(stderr, "Assertion failed: !broken, file Orvane/lgl\n");
    std::abort();
  }
}

}  // namespace

int RegisterGl(lua_State* L) {
  // Entering the names twice would end the process through AddEnum's duplicate check, so a later
  // RegisterGl, for another state, skips straight to the per-context steps.
  if (!gEnumsAdded) {
    AddEnums();
    gEnumsAdded = true;
  }
  lgl::NoteTextureUnits();
  lgl::NoteDriver();
  lgl::ReleaseClientArraysWith(L);
  luaL_openlib(L, "gl", lgl::GeneratedFunctions(), 0);
  lgl::AddShortRoads(L);
  // luaL_openlib leaves the gl table on the stack, and it is the single result.
  return 1;
}

namespace lgl {

const char* WrapperName(lua_CFunction f) {
  // A linear walk up to the null entry; a function that is not a generated wrapper gives null.
  for (const luaL_Reg* entry = GeneratedFunctions(); entry->name; ++entry) {
    if (entry->func == f) return entry->name;
  }
  return nullptr;
}

std::string LeftOpenLine(const char* what, const char* effect) {
  // Only the first call in the process that finds OpenGL inside Begin returns text; every other
  // call returns an empty string.
  static bool told = false;  // the first tells it all
  if (told || !OpenGlInsideBegin()) return "";
  told = true;
  const BeginSite site = EnteredBegin();
  std::string entered = "a Begin";
  // With a known site the text reads, for example, "... inside the Begin entered by gl.Begin at
  // <source>:12, with no gl.End yet: ..."; without one it says only "a Begin".
  if (site.call) {
    entered = std::string("the Begin entered by ") + site.call;
    if (site.line > 0) {
      entered += " at " + std::string(site.source) + ":" + std::to_string(site.line);
    }
  }
  return std::string(what) + " inside " + entered + ", with no gl.End yet: " + effect;
}

}  // namespace lgl

void LglError(lua_State* L, const char* help, const char* format, ...) {
  char buffer[2048];
  const size_t used = std::snprintf(buffer, sizeof buffer, "%s", help);
  // help is written first as data; when it already fills the buffer the format is skipped rather
  // than written past the end.
  if (used < sizeof buffer - 1) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer + used, sizeof buffer - used, format, args);
    va_end(args);
  }
  // As data, never as a format: a '%' an argument brought stays as it is.
  luaL_error(L, "%s", buffer);
  std::abort();  // luaL_error does not return
}

namespace lgl {

void CountError(lua_State* L, const char* fn) {
  LglError(L, kLglHelp, "Incorrect number of parameters in %s. Got %d", fn, lua_gettop(L));
}

void TypeMismatch(lua_State* L, const char* fn, const char* label) {
  LglError(L, kLglHelp, "Parameter type mismatch in %s for parameter %s", fn, label);
}

void NonInteger(lua_State* L, int index, const char* fn, const char* label) {
  LglError(L, kLglHelp, "Non-integer in %s for parameter %s: %s", fn, label,
           lua_tolstring(L, index, nullptr));
}

void UnknownEnum(lua_State* L, const char* text, const char* fn, const char* label) {
  LglError(L, kLglHelp, "Unknown enum in %s for parameter %s: %s", fn, label, text);
}

void OutOfBounds(lua_State* L, const char* fn, const char* label) {
  LglError(L, kLglHelp, "ID out of bounds in %s for parameter %s", fn, label);
}

void TableSizeError(lua_State* L, const char* fn, const char* label, int expected, int got) {
  LglError(L, kLglHelp, "Table size error in %s for parameter %s - Expected %d, got %d", fn, label,
           expected, got);
}

void NotAvailable(lua_State* L, const char* fn) {
  LglError(L, kLglHelp, "%s is not available on this OpenGL driver", fn);
}

GLint ToNameCount(lua_State* L, int index, const char* fn, const char* label) {
  const GLint count = ToInteger(L, index, fn, label);
  // Accepts 0 through kMaxNameCount (1048576); anything outside is refused with both bounds in the
  // message.
  if (count < 0 || count > kMaxNameCount) {
    LglError(L, kLglHelp, "Count out of range in %s for parameter %s - Expected 0 to %d, got %d",
             fn, label, kMaxNameCount, count);
  }
  return count;
}

GLenum ToNumbered(lua_State* L, int index, const char* fn, const char* label, uint32_t limit,
                  GLenum first) {
  const double number = ToDouble(L, index, fn, label);
  // Within 64 bits the low 32 of the whole part count; beyond, nothing does.
  if (!(number > -9223372036854775808.0 && number < 9223372036854775808.0)) {
    OutOfBounds(L, fn, label);
  }
  // The range check above keeps the int64 cast defined; the whole part is then cut to its low 32
  // bits, e.g. 2.7 gives 2 and 4294967297 gives 1.
  const uint32_t n = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(number)));
  // A negative number wraps to a large unsigned value here, e.g. -1 becomes 0xFFFFFFFF, which is
  // above any limit and so out of bounds.
  if (n < 1 || n > limit) OutOfBounds(L, fn, label);
  // Numbers count from 1, so a script's 1 is first itself (GL_TEXTURE0) and 3 is first + 2.
  return first + n - 1;
}

GLint ToInternalFormat(lua_State* L, int index, const char* fn, const char* label) {
  // lua_isnumber is also true for a string that reads as a number, so "6408" is taken as an
  // integer and only other strings are looked up as enum names.
  if (lua_isnumber(L, index)) return ToInteger(L, index, fn, label);
  if (lua_isstring(L, index)) return static_cast<GLint>(ToEnum(L, index, fn, label));
  TypeMismatch(L, fn, label);
}

void PushGlString(lua_State* L, const GLubyte* text) {
  if (text) {
    lua_pushstring(L, reinterpret_cast<const char*>(text));
  } else {
    lua_pushnil(L);
  }
}

}  // namespace lgl
