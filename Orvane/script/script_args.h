// What the engine's script functions refuse in their arguments, and how.
//
// A refused call throws ScriptError; the binding turns it into a Lua error
// that starts with the script's file and line, as Lua's own errors do.
//
// Whole numbers: Lua hands every number over as a double, and turning a NaN
// or a number outside the integer type's range into that type is undefined
// (in practice it gives 0 or the lowest value, which then passes the
// callee's own range checks). Every integer parameter is therefore checked
// before the conversion: luabind's converters for the integer types are
// replaced below, so each function bound through luabind gets the check.
// Include this header right after luabind in every unit that binds or
// converts through luabind, so that all of them see the same converters.
#pragma once

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

// A request a script function refuses; the script can catch it with pcall.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "file:12: ", the nearest script line: property accessors and constructors
// run below luabind's __index, __newindex and __call.
std::string ScriptLine(lua_State* L);

// Lets luabind turn a ScriptError into the Lua error "file:line: text",
// naming the nearest script line, and a call that no overload takes into
// Lua's own argument error. Process-wide; once is enough, more do no
// harm.
void RegisterScriptErrors();

// Argument `index` of the running C function as Lua's own argument errors
// name it: "bad argument #2 to 'GetPixel' (what)", a method's self not
// counted; "bad value for property 'maskBits' (what)" in a setter that
// NamedSetter wraps; for other functions the script called by no name (a
// tail call, pcall), `unnamed` as the name where given, else just `what`.
std::string ArgumentErrorText(lua_State* L, int index, const std::string& what,
                              const char* unnamed = nullptr);

// Replaces the property setter on top of L's stack by one that names the
// property, and the script's line, when it refuses a value of the wrong
// type: "file:12: bad value for property 'linearvelocity' (Vec2 expected,
// got number)", after luabind's own list of candidates.
// A setter wrapped already stays as it is.
void NamedSetter(lua_State* L, const char* property);

// The property whose NamedSetter called the running function; null when
// no setter did.
const char* NamedSetterProperty(lua_State* L);

// The value as T, truncated toward zero as Lua converts a number passed
// for an integer; false for NaN and for numbers beyond T's range. Unsigned
// types also take the negative numbers of their width, as two's complement
// (-1 for all bits set).
template <class T>
bool TruncatesInto(double value, T* out) {
  static_assert(std::is_integral<T>::value, "an integer type");
  using Signed = typename std::make_signed<T>::type;
  // Both ends are powers of two, so exact as doubles.
  constexpr double kLow = static_cast<double>(std::numeric_limits<Signed>::min());
  constexpr double kBeyond = -kLow * (std::is_unsigned<T>::value ? 2 : 1);
  const double whole = std::trunc(value);
  if (!(whole >= kLow && whole < kBeyond)) return false;
  *out = whole < 0 ? static_cast<T>(static_cast<Signed>(whole)) : static_cast<T>(whole);
  return true;
}

// A number in a refusal, as Lua prints it (digits significant digits, as
// "%.*g" gives them), NaN always "nan" whatever its sign bit.
std::string NumberText(double value, int digits = 14);

// What an integer parameter takes: "number from -2147483648 to 2147483647
// expected, got nan".
std::string IntegerRangeText(long long low, unsigned long long high, double value);

template <class T>
std::string IntegerRangeText(double value) {
  return IntegerRangeText(std::numeric_limits<typename std::make_signed<T>::type>::min(),
                          std::numeric_limits<T>::max(), value);
}

// The number at `index` as T, for functions bound through luabind; throws a
// ScriptError naming the argument when it does not fit.
template <class T>
T ScriptInteger(lua_State* L, int index) {
  const double value = lua_tonumber(L, index);
  T out;
  if (!TruncatesInto(value, &out)) {
    throw ScriptError(ArgumentErrorText(L, index, IntegerRangeText<T>(value)));
  }
  return out;
}

// Lua's standard argument error for argument `arg`, a number outside
// low..high; does not return.
int RefuseScriptInteger(lua_State* L, int arg, long long low, unsigned long long high,
                        double value);

// For functions of the plain Lua API: argument `arg` as a T, or Lua's
// standard argument error (not a number, or NaN or beyond T's range).
template <class T = lua_Integer>
T CheckScriptInteger(lua_State* L, int arg) {
  const double value = luaL_checknumber(L, arg);
  T out = 0;
  if (!TruncatesInto(value, &out)) {
    RefuseScriptInteger(L, arg, std::numeric_limits<typename std::make_signed<T>::type>::min(),
                        std::numeric_limits<T>::max(), value);
  }
  return out;
}

namespace luabind {

// Pushes as luabind does; reads through ScriptInteger.
template <class T>
struct checked_integer_converter : number_converter<T> {
  T from(lua_State* L, int index) { return ScriptInteger<T>(L, index); }
};

#define ORVANE_CHECKED_INTEGER(T)                                   \
  template <>                                                       \
  struct default_converter<T> : checked_integer_converter<T> {};     \
  template <>                                                       \
  struct default_converter<T const&> : default_converter<T> {}

ORVANE_CHECKED_INTEGER(char);
ORVANE_CHECKED_INTEGER(signed char);
ORVANE_CHECKED_INTEGER(unsigned char);
ORVANE_CHECKED_INTEGER(short);
ORVANE_CHECKED_INTEGER(unsigned short);
ORVANE_CHECKED_INTEGER(int);
ORVANE_CHECKED_INTEGER(unsigned int);
ORVANE_CHECKED_INTEGER(long);
ORVANE_CHECKED_INTEGER(unsigned long);
ORVANE_CHECKED_INTEGER(long long);
ORVANE_CHECKED_INTEGER(unsigned long long);

#undef ORVANE_CHECKED_INTEGER

}  // namespace luabind
