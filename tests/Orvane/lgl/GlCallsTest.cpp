// The gl table without drawing: registration, the enum names, the checks of
// every parameter of every function and their messages. No GL context is
// current here, so no call reaches OpenGL: each case fails a check first.
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>

#include "Orvane/lgl/LglFixture.h"
#include "Orvane/lgl/lgl.h"
#include "Orvane/lgl/lgl_enums.h"
#include "Orvane/lgl/lgl_pixels.h"
#include "Orvane/lgl/lgl_tables.h"

namespace {

// One Lua call and the message its error must carry after the "gl:1: " prefix.
struct CallCase {
  const char* call;
  const char* message;
};

// A loader entry point cleared for as long as it lives.
template <class Entry>
class Missing {
 public:
  // Saves the entry point and sets it to null; the destructor puts the saved value back, so it
  // stays cleared only for the enclosing scope. Copying is deleted so that the value is restored
  // exactly once.
  explicit Missing(Entry& entry) : entry_(entry), saved_(entry) { entry = nullptr; }
  ~Missing() { entry_ = saved_; }
  Missing(const Missing&) = delete;
  Missing& operator=(const Missing&) = delete;

 private:
  Entry& entry_;
  Entry saved_;
};

// run receives the call to make and chooses what surrounds it while it runs.
struct MissingEntryCase {
  const char* call;
  const char* message;
  void (*run)(const std::function<void()>& call);
};

// alias_only marks a name that EnumToName does not give back for its value; header_value is the
// number the GL headers give that name.
struct EnumCase {
  const char* name;
  GLenum value;
  bool alias_only;
  GLenum header_value;
};

#include "lgl_cases.inc"

using testing::HasSubstr;
using testing::StartsWith;

using GlCalls = LglFixture;

// Beyond each of the 236 names being a function, iterating the table with lua_next shows that gl
// holds no other entries.
TEST_F(GlCalls, EveryFunctionIsRegisteredAndEveryStateGetsThemAll) {
  EXPECT_EQ(std::size(kFunctionNames), 236u);
  EXPECT_EQ(Eval("type(gl)"), "table");
  int count = 0;
  lua_getglobal(L, "gl");
  for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) ++count;
  lua_pop(L, 1);
  EXPECT_EQ(count, 236);
  for (const char* name : kFunctionNames) {
    ASSERT_EQ(Eval(std::string("type(gl.") + name + ")"), "function") << name;
  }

  // A second state: no enum names added again, and all of gl once more.
  CloseLua();
  Start();
  EXPECT_EQ(Eval("type(gl.WindowPos3)"), "function");
  EXPECT_THAT(Error("gl.Enable('NOPE')"), HasSubstr("Unknown enum in gl.Enable"));
  EXPECT_EQ(LookupEnum("TEXTURE_2D"), 0x0DE1u);
}

TEST_F(GlCalls, AWrongArgumentCountRaisesTheFunctionsCountMessage) {
  for (const CallCase& c : kCountCases) {
    EXPECT_EQ(Error(c.call), std::string("gl:1: ") + c.message) << c.call;
  }
}

TEST_F(GlCalls, AWrongValueInAnyParameterRaisesThatParametersMessage) {
  for (const CallCase& c : kParameterCases) {
    EXPECT_EQ(Error(c.call), std::string("gl:1: ") + c.message) << c.call;
  }
}

TEST_F(GlCalls, AMissingEntryPointIsALuaErrorNamingTheFunction) {
  for (const MissingEntryCase& c : kMissingEntryCases) {
    std::string error;
    // The call runs inside c.run, so the entry point its case clears is null only while this call
    // is made.
    c.run([&error, &c] { error = Error(c.call); });
    EXPECT_EQ(error, std::string("gl:1: ") + c.message) << c.call;
  }
}

// The checks' edges, and the functions whose parameters differ from their kind.
TEST_F(GlCalls, EdgesOfTheChecks) {
  // A 3000-character enum name makes the error longer than the 2047-character cap on messages.
  const std::string long_call = "gl.Enable('" + std::string(3000, 'A') + "')";
  // Integers must be whole numbers within 32 bits, with the value shown in the message; enum names
  // are exact: uppercase, without the "GL_" prefix, never a number, and read only up to a zero
  // byte; Clear takes bit names joined by single spaces. Some parameters are named "type", "index"
  // or "PARAMNAME" instead of paramN.
  const CallCase cases[] = {
      {"gl.CallList(2.5)", "Non-integer in gl.CallList for parameter param1: 2.5"},
      {"gl.CallList(2^31)", "Non-integer in gl.CallList for parameter param1: 2147483648"},
      {"gl.CallList(-2^31 - 1)", "Non-integer in gl.CallList for parameter param1: -2147483649"},
      {"gl.CallList(1e300)", "Non-integer in gl.CallList for parameter param1: 1e+300"},
      {"gl.CallList(1/0)", "Non-integer in gl.CallList for parameter param1: inf"},
      {"gl.CallList('x')", "Parameter type mismatch in gl.CallList for parameter param1"},
      {"gl.DepthMask(nil)", "Parameter type mismatch in gl.DepthMask for parameter param1"},
      {"gl.ActiveTexture(-1)", "ID out of bounds in gl.ActiveTexture for parameter param1"},
      {"gl.ActiveTexture(34930)", "ID out of bounds in gl.ActiveTexture for parameter param1"},
      {"gl.ActiveTexture(0/0)", "ID out of bounds in gl.ActiveTexture for parameter param1"},
      {"gl.ActiveTexture(2^70)", "ID out of bounds in gl.ActiveTexture for parameter param1"},
      {"gl.ClipPlane(3379, {0, 0, 0, 0})", "ID out of bounds in gl.ClipPlane for parameter param1"},
      {"gl.LoadMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})",
       "Table size error in gl.LoadMatrix for parameter param1 - Expected 16, got 15"},
      {"gl.PolygonStipple({})",
       "Table size error in gl.PolygonStipple for parameter param1 - Expected 128, got 0"},
      {"gl.ColorTableParameter('COLOR_TABLE', 'COLOR_TABLE_SCALE', {1, 1, 1})",
       "Table size error in gl.ColorTableParameter for parameter param3 - Expected 4, got 3"},
      {"gl.Enable('GL_TEXTURE_2D')",
       "Unknown enum in gl.Enable for parameter param1: GL_TEXTURE_2D"},
      {"gl.Enable('texture_2d')", "Unknown enum in gl.Enable for parameter param1: texture_2d"},
      {"gl.Enable(3553)", "Unknown enum in gl.Enable for parameter param1: 3553"},
      {"gl.Enable('%s%d')", "Unknown enum in gl.Enable for parameter param1: %s%d"},
      // A name is read up to a zero byte: the first passes, the second fails.
      {"gl.BlendFunc('ZERO\\0junk', 'NOPE')",
       "Unknown enum in gl.BlendFunc for parameter param2: NOPE"},
      {"gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 4)",
       "Unknown enum in gl.TexParameter for parameter param3: 4"},
      {"gl.CopyTexImage2D('TEXTURE_2D', 0, 4, 0, 0, 1, 1, 0)",
       "Unknown enum in gl.CopyTexImage2D for parameter param3: 4"},
      {"gl.PixelTransfer('RED_SCALE', 0.5)",
       "Non-integer in gl.PixelTransfer for parameter param2: 0.5"},
      {"gl.StencilFunc('ALWAYS', 1, 4294967295)",
       "Non-integer in gl.StencilFunc for parameter param3: 4294967295"},
      {"gl.Minmax('MINMAX', 'RGBA', 1)",
       "Parameter type mismatch in gl.Minmax for parameter param3"},
      {"gl.Get('VIEWPORT')", "Unknown enum in gl.Get for parameter param1: VIEWPORT"},
      {"gl.Uniform2f('a', 'b', 'c')",
       "Parameter type mismatch in gl.Uniform2f for parameter param1"},
      {"gl.Uniform2f(1, '2', 'c')", "Parameter type mismatch in gl.Uniform2f for parameter param3"},
      {"gl.UniformI(1, 1.5)", "Non-integer in gl.UniformI for parameter param2: 1.5"},
      {"gl.EvalMesh('LINE', 0, 10, 1)", "Incorrect number of parameters in gl.EvalMesh. Got 4"},
      {"gl.EvalMesh('LINE', 0, 1.5)", "Non-integer in gl.EvalMesh for parameter param3: 1.5"},
      {"gl.CopyTexSubImage(1, 2, 3, 4, 5, 6, 7)",
       "Incorrect number of parameters in gl.CopyTexSubImage. Got 7"},
      {"gl.Color(1, 0)", "Incorrect number of parameters in gl.Color. Got 2"},
      {"gl.ConvolutionFilter(1, 2, 3, 4, 5)",
       "Incorrect number of parameters in gl.ConvolutionFilter. Got 5"},
      {"gl.ConvolutionFilter('CONVOLUTION_1D', 'RGBA', 1, 2, 'FLOAT', {})",
       "Unknown enum in gl.ConvolutionFilter for parameter param4: 2"},
      {"gl.ConvolutionFilter('CONVOLUTION_2D', 'RGBA', 1, 1, 'RGBA', 'NOPE', {})",
       "Unknown enum in gl.ConvolutionFilter for parameter type: NOPE"},
      {"gl.Clear('COLOR_BUFFER_BIT  DEPTH_BUFFER_BIT')",
       "Unknown enum in gl.Clear for parameter param1: COLOR_BUFFER_BIT  DEPTH_BUFFER_BIT"},
      {"gl.Clear(' COLOR_BUFFER_BIT')",
       "Unknown enum in gl.Clear for parameter param1:  COLOR_BUFFER_BIT"},
      {"gl.Clear('COLOR_BUFFER_BIT NOPE')",
       "Unknown enum in gl.Clear for parameter param1: COLOR_BUFFER_BIT NOPE"},
      {"gl.Clear(nil)", "Parameter type mismatch in gl.Clear for parameter param1"},
      {"gl.GenTextures(-1)",
       "Count out of range in gl.GenTextures for parameter param1 - Expected 0 to 1048576, got -1"},
      {"gl.GenLists(1048577)",
       "Count out of range in gl.GenLists for parameter param1 - Expected 0 to 1048576, "
       "got 1048577"},
      {"gl.DeleteTextures(5)",
       "Parameter type mismatch in gl.DeleteTextures for parameter PARAMNAME"},
      {"gl.PixelMap('PIXEL_MAP_R_TO_R', 5)",
       "Parameter type mismatch in gl.PixelMap for parameter PARAMNAME"},
      {"gl.ShaderSource(1, 5)",
       "Parameter type mismatch in gl.ShaderSource for parameter param2_1"},
      {"gl.ShaderSource(1, {'a', {}})",
       "Parameter type mismatch in gl.ShaderSource for parameter param2_1"},
      {"gl.TexImage2D('TEXTURE_2D', 0, 'RGBA8', 1, 1, 0, 'RGBA', 'BITMAP', {})",
       "GL_BITMAP not supported in gl.TexImage2D"},
      {"gl.TexImage2D('TEXTURE_2D', 0, 'RGBA8', 1, 1, 0, 'RGBA', 'RGBA', {})",
       "Unrecognized type in gl.TexImage2D"},
      {"gl.TexImage2D('TEXTURE_2D', 0, '4.5', 1, 1, 0, 'RGBA', 'FLOAT', {})",
       "Non-integer in gl.TexImage2D for parameter param3: 4.5"},
      {"gl.TexImage2D('TEXTURE_2D', 0, 'RGBA8', 1, 1, 0, 'RGBA', 5, {})",
       "Unknown enum in gl.TexImage2D for parameter type: 5"},
      {"gl.VertexPointer(3, 'BITMAP', {})", "GL_BITMAP not supported in gl.VertexPointer"},
      {"gl.BufferData('ARRAY_BUFFER', 'UNSIGNED_SHORT_5_6_5', {}, 'STATIC_DRAW')",
       "Unrecognized type in gl.BufferData"},
      {"gl.BufferData('ARRAY_BUFFER', {}, {}, 'STATIC_DRAW')",
       "Parameter type mismatch in gl.BufferData for parameter PARAMNAME"},
      {"gl.BufferData('ARRAY_BUFFER', 'FLOAT', {1, 2, 3}, 'NOPE')",
       "Unknown enum in gl.BufferData for parameter param4: NOPE"},
      {"gl.BufferData('ARRAY_BUFFER', 'FLOAT', {1, 2, 3}, {})",
       "Parameter type mismatch in gl.BufferData for parameter param4"},
      {"gl.BufferSubData('ARRAY_BUFFER', 1.5, 'FLOAT', {})",
       "Non-integer in gl.BufferSubData for parameter index: 1.5"},
      {"gl.BufferSubData('ARRAY_BUFFER', 0, 'NOPE', {})",
       "Unknown alignment in gl.BufferSubData for parameter 3: NOPE"},
      {long_call.c_str(), "Unknown enum in gl.Enable for parameter param1: AAAA"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(std::string(c.call).substr(0, 80));
    const std::string error = Error(c.call);
    // StartsWith rather than equality, because the long call's message is cut short.
    EXPECT_THAT(error, StartsWith(std::string("gl:1: (gotta write help)") + c.message));
    // A message is cut to 2047 characters, help text included.
    EXPECT_LE(error.size(), std::string("gl:1: ").size() + 2047);
  }
  // The long call's error is exactly the cap, so the cut keeps the prefix and 2047 characters.
  EXPECT_EQ(Error(long_call).size(), std::string("gl:1: ").size() + 2047);
  EXPECT_EQ(Error("gl.Enable(nil)"),
            "gl:1: (gotta write help)Parameter type mismatch in gl.Enable for parameter param1");
}

// 498 distinct names, 24 of them aliases. CLIENT_ALL_ATTRIB_BITS has all 32 bits set, the same
// pattern as none of a value, and must still be found by both lookups.
TEST_F(GlCalls, EnumNamesWithTheirValues) {
  EXPECT_EQ(std::size(kEnumCases), 498u);
  std::set<std::string> names;
  int alias_only = 0;
  for (const EnumCase& c : kEnumCases) {
    SCOPED_TRACE(c.name);
    names.insert(c.name);
    alias_only += c.alias_only;
    EXPECT_EQ(LookupEnum(c.name), c.value);
    // The values come from the table's own numbers; the headers agree.
    EXPECT_EQ(c.value, c.header_value);
    if (!c.alias_only) {
      EXPECT_STREQ(EnumToName(c.value), c.name);
    }
  }
  EXPECT_EQ(names.size(), 498u);
  EXPECT_EQ(alias_only, 24);
  EXPECT_EQ(LookupEnum("ALL_ATTRIB_BITS"), 0x000FFFFFu);
  // All 32 bits set is a name's value, not the not-found marker.
  EXPECT_EQ(LookupEnum("CLIENT_ALL_ATTRIB_BITS"), 0xFFFFFFFFu);
  EXPECT_EQ(LookupEnumBits("CLIENT_ALL_ATTRIB_BITS"), 0xFFFFFFFFu);
}

// LookupEnumBits ORs space-separated names: the empty string gives 0, one trailing space is
// allowed, but a leading space, a double space or one unknown name fails the whole text. Any name
// counts, not only bit names, as TRIANGLES shows.
TEST_F(GlCalls, EnumLookups) {
  struct Case {
    const char* text;
    lgl::EnumLookup name_value;  // LookupEnum
    lgl::EnumLookup bits_value;  // LookupEnumBits
  };
  const lgl::EnumLookup none = lgl::kNotFound;
  const Case cases[] = {
      {"TEXTURE_2D", 0x0DE1, 0x0DE1},
      {"GL_TEXTURE_2D", none, none},
      {"texture_2d", none, none},
      {"", none, 0},
      {"COLOR_BUFFER_BIT DEPTH_BUFFER_BIT", none, 0x4100},
      {"COLOR_BUFFER_BIT ", none, 0x4000},
      {" COLOR_BUFFER_BIT", none, none},
      {"COLOR_BUFFER_BIT  DEPTH_BUFFER_BIT", none, none},
      {"COLOR_BUFFER_BIT NOPE", none, none},
      {"TRIANGLES", 4, 4},  // not a bit name, ORed all the same
      {"ALL_ATTRIB_BITS", 0x000FFFFF, 0x000FFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(LookupEnum(c.text), c.name_value);
    EXPECT_EQ(LookupEnumBits(c.text), c.bits_value);
  }

  // A value with no name gives "LGL_ENUM_ERROR_" followed by the value as a signed decimal, so
  // 0xFFFFFFFF gives "-1".
  const std::pair<GLenum, const char*> names[] = {
      {0, "NO_ERROR"},
      {1, "TRUE"},
      {0x0500, "INVALID_ENUM"},
      {2, "LGL_ENUM_ERROR_2"},
      {0x0100, "LGL_ENUM_ERROR_256"},
      {0xFFFFFFFF, "LGL_ENUM_ERROR_-1"},
      {0x8B81, "COMPILE_STATUS"},
      {0x0506, "LGL_ENUM_ERROR_1286"},
  };
  for (const auto& [value, name] : names) EXPECT_STREQ(EnumToName(value), name) << value;

  // Names found last are remembered by the address of their text, which a
  // new text may take over: it is read again.
  char text[16];
  for (const auto& [name, value] : {std::pair<const char*, lgl::EnumLookup>{"BLEND", GL_BLEND},
                                    {"ALPHA", GL_ALPHA},
                                    {"BLENX", none},
                                    {"BLEND", GL_BLEND},
                                    {"LINE_STIPPLE", GL_LINE_STIPPLE},
                                    {"LINE_STRIPPLE", none}}) {
    std::strcpy(text, name);
    EXPECT_EQ(LookupRecentEnum(text), value) << name;
  }
  // Both calls return the same pointer: the text for an unnamed value is made once and then kept.
  EXPECT_EQ(EnumToName(2), EnumToName(2));  // made once, kept
}

using GlCallsDeathTest = GlCalls;

// A broken enum table is fixed in the source: it ends the process.
TEST_F(GlCallsDeathTest, ABrokenEnumTableEndsTheProcess) {
  // Three ways to break the table: a name added twice, the value 0xFFFFFFFF, and a second name for
  // a value that already has one that is not marked as an alias. The third only sets a flag, which
  // EnumTableBroken reports and the test turns into an abort.
  EXPECT_DEATH(AddEnum(1, "BLEND", false),
               "Assertion failed: enum_map.count\\(text\\) == 0, file Orvane/lgl");
  EXPECT_DEATH(AddEnum(0xFFFFFFFF, "EVERYTHING", false),
               "ERROR: negative oneEVERYTHING--Assertion failed: enu != \\(GLenum\\)-1");
  EXPECT_DEATH(
      {
        AddEnum(GL_BLEND, "SECOND_BLEND", false);
        if (EnumTableBroken()) std::abort();
      },
      "ERROR: collisionSECOND_BLENDBLEND3042--");
}

// Every wrapper's enum argument goes through the lookups: they must not
// allocate. Counted with this program's own operator new, except where a
// sanitizer keeps operator new for itself.
#if defined(__SANITIZE_ADDRESS__)
#define LGL_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Under AddressSanitizer the replacement operator new below is left out, so allocations cannot be
// counted.
#define LGL_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef LGL_COUNT_ALLOCATIONS
#define LGL_COUNT_ALLOCATIONS 1
#endif

// Raised by the replacement operator new at the end of this file.
int gAllocations = 0;

// The lookups and EnumToName run 100 times with the count unchanged; summing their results keeps
// the calls from being optimized away, and the sum must be nonzero.
TEST_F(GlCalls, EnumLookupsAllocateNothing) {
  if (!LGL_COUNT_ALLOCATIONS) GTEST_SKIP() << "the sanitizer counts allocations itself";
  const int before = gAllocations;
  lgl::EnumLookup sum = 0;
  for (int i = 0; i < 100; ++i) {
    sum += LookupEnum("BLEND") + LookupEnum("NOT_A_NAME");
    sum += LookupEnumBits("COLOR_BUFFER_BIT DEPTH_BUFFER_BIT");
    sum += EnumToName(GL_BLEND)[0];
  }
  EXPECT_EQ(gAllocations, before);
  EXPECT_NE(sum, 0u);
}

// Conversions of table elements into each element type, seen from Lua.
template <class T>
int Converted(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  // The array owns its elements; get() gives the first and count() how many there are.
  const lgl::Array<T> array = lgl::TableToArray<T>(state, 1);
  lua_createtable(state, array.count(), 0);
  for (int i = 0; i < array.count(); ++i) {
    lua_pushnumber(state, static_cast<lua_Number>(array.get()[i]));
    lua_rawseti(state, -2, i + 1);
  }
  return 1;
}

TEST_F(GlCalls, TableElementsConvertToEachElementType) {
  lua_register(L, "as_double", Converted<GLdouble>);
  lua_register(L, "as_float", Converted<GLfloat>);
  lua_register(L, "as_byte", Converted<GLubyte>);
  lua_register(L, "as_short", Converted<GLshort>);
  lua_register(L, "as_ushort", Converted<GLushort>);
  lua_register(L, "as_int", Converted<GLint>);
  lua_register(L, "as_uint", Converted<GLuint>);
  // {1, 2, 3, 4} without its second: still 4 long for this Lua's length operator.
  Run("function show(t) return table.concat(t, ' ') end\n"
      "function holed(meta) local t = {1, 2, 3, 4} t[2] = nil return setmetatable(t, meta) end");
  // Fractions are cut toward zero, true and non-numeric values become 0 and '3' becomes 3; bytes
  // wrap modulo 256 (256 gives 0, 300 gives 44); NaN and infinities give 0; 2^64 + 12288 wraps to
  // 12288 as a short. A float cannot hold 0.1 exactly, so only the double compares equal. A hole
  // reads as 0 unless __index supplies a value.
  const std::pair<const char*, const char*> cases[] = {
      {"show(as_int({1.9, -1.9, '3', true}))", "1 -1 3 0"},
      {"show(as_byte({255, 256, -1, 300}))", "255 0 255 44"},
      {"show(as_short({32767, 32768, -1.5}))", "32767 -32768 -1"},
      {"show(as_ushort({40000}))", "40000"},  // an UNSIGNED_SHORT as the script gave it
      {"show(as_uint({4294967295, -1, 3000000000, 2^32 + 5}))",
       "4294967295 4294967295 3000000000 5"},
      {"show(as_int({0/0, 1/0, -1/0, 1e300}))", "0 0 0 0"},
      {"show(as_short({2^64 + 2^12 * 3}))", "12288"},
      {"as_double({0.1})[1] == 0.1", "true"},
      {"as_float({0.1})[1] == 0.1", "false"},
      {"math.abs(as_float({0.1})[1] - 0.1) < 1e-8", "true"},
      {"#as_int({})", "0"},
      {"#holed()", "4"},
      {"show(as_int(holed()))", "1 0 3 4"},
      {"show(as_int(holed({__index = function() return 7 end})))", "1 7 3 4"},
  };
  for (const auto& [expression, shown] : cases) EXPECT_EQ(Eval(expression), shown) << expression;
}

// A raising check or metamethod leaves the wrapper at once; its arrays are
// owned by locals and go with it (the sanitizer build sees any leak).
TEST_F(GlCalls, AnErrorInTheMiddleOfAConversionLeavesTheStateUsable) {
  // Reading hole[2] raises an error through the __index metamethod.
  Run("hole = {1, 2, 3, 4} hole[2] = nil\n"
      "setmetatable(hole, {__index = function() error('hole') end})");
  // Converted in full, then refused for the entry point the loader lacks.
  // Cleared here: once a context was made in this process (a test before
  // this one), the loader's entry points stay set after it is gone.
  {
    // Cleared only for this block, so this call reaches the loader check after its matrix is
    // converted.
    Missing gone(glLoadTransposeMatrixf);
    EXPECT_THAT(Error("gl.LoadTranspose(setmetatable({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "
                      "14, 15, 16}, {}))"),
                HasSubstr("gl.LoadTranspose is not available"));
  }
  EXPECT_THAT(Error("gl.PixelMap('PIXEL_MAP_R_TO_R', hole)"), HasSubstr("hole"));
  EXPECT_THAT(Error("gl.TexImage1D('TEXTURE_1D', 0, 'RGBA8', 1, 0, 'RGBA', 'FLOAT', hole)"),
              HasSubstr("hole"));
  EXPECT_THAT(Error("gl.ShaderSource(1, {'ok', 'fine', {}})"), HasSubstr("param2_1"));
  EXPECT_THAT(Error("gl.BufferData('ARRAY_BUFFER', 'FLOAT', {1, 2, 3}, 'NOPE')"),
              HasSubstr("param4"));
  // After every error the Lua stack is empty and the state still runs code.
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(Eval("1 + 1"), "2");
}

// Row padding: RGB bytes 3 wide and 2 high at the default alignment of 4 give rows of 9 bytes
// padded to 12, plus a last row of 9, so 21; with alignment 1 they give 18. With row_length 5 the
// first row takes 20 bytes, so 20 + 8 = 28. Skipping 1 row and 1 pixel adds 8 + 4 to 16. With
// image_height 3, one skipped image of 12 bytes, one full image of 12 and one row of 4 make 28.
TEST(GlPixelSizes, BytesOpenGLReadsUnderTheUnpackSettings) {
  using lgl::Element;
  struct Case {
    const char* name;
    lgl::Unpack unpack;
    GLenum format, type;
    Element element;
    GLint width, height, depth;
    int dimensions;
    uint64_t bytes;
  };
  lgl::Unpack plain, packed, row5, skips, tall;
  packed.alignment = 1;
  row5.row_length = 5;
  skips.skip_pixels = 1;
  skips.skip_rows = 1;
  // These skips count only with three dimensions, so this case equals the 2D counts with one
  // skipped row and pixel.
  skips.skip_images = 9;  // ignored below three dimensions
  tall.image_height = 3;
  tall.skip_images = 1;
  // A width or height of zero or less gives 0 bytes, and a size too large for 64 bits gives
  // UINT64_MAX.
  const Case cases[] = {
      {"rgba bytes", plain, GL_RGBA, GL_UNSIGNED_BYTE, Element::kByte, 2, 2, 1, 2, 16},
      {"rows padded to 4", plain, GL_RGB, GL_UNSIGNED_BYTE, Element::kByte, 3, 2, 1, 2, 21},
      {"rows packed", packed, GL_RGB, GL_UNSIGNED_BYTE, Element::kByte, 3, 2, 1, 2, 18},
      {"longer rows", row5, GL_RGBA, GL_UNSIGNED_BYTE, Element::kByte, 2, 2, 1, 2, 28},
      {"skipped pixels and rows", skips, GL_RGBA, GL_UNSIGNED_BYTE, Element::kByte, 2, 2, 1, 2, 28},
      {"floats", plain, GL_RGB, GL_FLOAT, Element::kFloat, 1, 1, 1, 2, 12},
      {"a packed type", plain, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, Element::kShort, 3, 1, 1, 2, 6},
      {"luminance alpha", packed, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, Element::kByte, 3, 1, 1, 1,
       6},
      {"an unknown format counts four", packed, GL_TEXTURE_2D, GL_UNSIGNED_BYTE, Element::kByte, 1,
       1, 1, 1, 4},
      {"images", tall, GL_RGBA, GL_UNSIGNED_BYTE, Element::kByte, 1, 1, 2, 3, 28},
      {"nothing wide", plain, GL_RGBA, GL_FLOAT, Element::kFloat, 0, 5, 1, 2, 0},
      {"negative", plain, GL_RGBA, GL_FLOAT, Element::kFloat, 5, -1, 1, 2, 0},
      {"beyond 64 bits", plain, GL_RGBA, GL_DOUBLE, Element::kDouble, 2147483647, 2147483647,
       2147483647, 3, UINT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lgl::UnpackedBytes(c.unpack, c.format, c.type, c.element, c.width, c.height, c.depth,
                                 c.dimensions),
              c.bytes)
        << c.name;
  }
}

}  // namespace

#if LGL_COUNT_ALLOCATIONS
// Plain malloc and free underneath, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  // Counts every allocation through this operator new, which the allocation test reads.
  ++gAllocations;
  // A request for 0 bytes still asks malloc for 1, so each call returns its own pointer or throws
  // bad_alloc.
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}

// Both forms of delete free with free(), matching the malloc in operator new.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif
