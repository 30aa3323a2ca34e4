// A call that no overload of a bound function takes raises luabind's list of
// candidates, then Lua's own argument error, naming the argument by the types
// luabind bound, not by the look of their names.
#include <gmock/gmock.h>
#include <lua.hpp>
#include <luabind/luabind.hpp>
#include "Orvane/script/script_args.h"

#include <memory>
#include <string>

namespace {

using testing::AllOf;
using testing::EndsWith;
using testing::StartsWith;

constexpr char kNoMatch[] = "No matching overload found, candidates:\n";

// Classes named like the Lua types they are not.
struct JointDef {
  void Use(int) {}
};
struct Double {};
struct Point {
  Point(int, int) {}
};

void TakeNumber(double) {}
void TakeInteger(int) {}
void TakeFlag(bool) {}
void TakeText(const std::string&) {}
void TakeCString(const char*) {}
void TakeDef(const JointDef&) {}
void TakeDefReference(JointDef&) {}
void TakeDefPointer(JointDef*) {}
void TakeDouble(Double) {}
void TakeAny(int, const luabind::object&, int) {}
void TwoForms(int, JointDef*) {}
void TwoForms(int, int, Double&) {}

struct StateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};

class ScriptMistakes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(L_);
    luaL_openlibs(L_.get());
    luabind::open(L_.get());
    RegisterScriptErrors();
    luabind::module(L_.get())[
        luabind::class_<JointDef>("JointDef").def(luabind::constructor<>()).def("Use", &JointDef::Use),
        luabind::class_<Double>("Double").def(luabind::constructor<>()),
        luabind::def("TakeNumber", &TakeNumber), luabind::def("TakeInteger", &TakeInteger),
        luabind::def("TakeFlag", &TakeFlag), luabind::def("TakeText", &TakeText),
        luabind::def("TakeCString", &TakeCString), luabind::def("TakeDef", &TakeDef),
        luabind::def("TakeDefReference", &TakeDefReference),
        luabind::def("TakeDefPointer", &TakeDefPointer), luabind::def("TakeDouble", &TakeDouble),
        luabind::def("TakeAny", &TakeAny),
        luabind::def("TwoForms", (void (*)(int, JointDef*)) & TwoForms),
        luabind::def("TwoForms", (void (*)(int, int, Double&)) & TwoForms)];
    luabind::module(L_.get(), "geometry")[
        luabind::class_<Point>("Point").def(luabind::constructor<int, int>())];
  }

  // The error the chunk raises, or "no error".
  std::string Raised(const std::string& chunk) {
    lua_State* L = L_.get();
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=game.lua") == 0 &&
        lua_pcall(L, 0, 0, 0) == 0) {
      return "no error";
    }
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }

  std::unique_ptr<lua_State, StateCloser> L_{luaL_newstate()};
};

TEST_F(ScriptMistakes, TheRefusedArgumentIsNamedByItsBoundType) {
  struct Case {
    const char* chunk;
    const char* error;
  };
  const Case cases[] = {
      {"TakeNumber(JointDef())", "bad argument #1 to 'TakeNumber' (number expected, got JointDef)"},
      {"TakeInteger('1')", "bad argument #1 to 'TakeInteger' (number expected, got string)"},
      {"TakeFlag(1)", "bad argument #1 to 'TakeFlag' (boolean expected, got number)"},
      {"TakeText(nil)", "bad argument #1 to 'TakeText' (string expected, got nil)"},
      {"TakeCString({})", "bad argument #1 to 'TakeCString' (string expected, got table)"},
      // A class whose name holds a number type's is a class.
      {"TakeDef(1)", "bad argument #1 to 'TakeDef' (JointDef expected, got number)"},
      {"TakeDef('not a joint def')",
       "bad argument #1 to 'TakeDef' (JointDef expected, got string)"},
      {"TakeDouble(2.5)", "bad argument #1 to 'TakeDouble' (Double expected, got number)"},
      {"TakeDouble(JointDef())", "bad argument #1 to 'TakeDouble' (Double expected, got JointDef)"},
      // A reference takes no nil; a pointer does.
      {"TakeDef(nil)", "bad argument #1 to 'TakeDef' (JointDef expected, got nil)"},
      {"TakeDefReference(nil)",
       "bad argument #1 to 'TakeDefReference' (JointDef expected, got nil)"},
      {"TakeDefPointer(Double())",
       "bad argument #1 to 'TakeDefPointer' (JointDef or nil expected, got Double)"},
      {"TakeDefPointer(nil)", "no error"},
      {"TakeAny(1, nil, 'x')", "bad argument #3 to 'TakeAny' (number expected, got string)"},
      // Of the forms taking as many arguments, the one that goes furthest.
      {"TwoForms(1, 2, 3)", "bad argument #3 to 'TwoForms' (Double expected, got number)"},
      {"TwoForms(1, 2)", "bad argument #2 to 'TwoForms' (JointDef or nil expected, got number)"},
      {"TwoForms(1)", "'TwoForms' takes 2 or 3 argument(s), not 1"},
      // A method counts its arguments after the object.
      {"JointDef():Use('x')", "bad argument #1 to 'Use' (number expected, got string)"},
      {"local d = JointDef() d.Use(Double(), 1)",
       "bad argument #1 to 'Use' (JointDef expected, got Double)"},
      {"JointDef():Use()", "'Use' takes 1 argument(s), not 0"},
      // A constructor counts the arguments the script wrote, and goes by
      // the name the script reaches its class by: a global, or a module's.
      {"JointDef(1)", "'JointDef' takes 0 argument(s), not 1"},
      {"geometry.Point(1, 'x')",
       "bad argument #2 to 'geometry.Point' (number expected, got string)"},
      {"local P = geometry.Point P(1)", "'geometry.Point' takes 2 argument(s), not 1"},
      {"local ok, e = pcall(geometry.Point, {}, 2) error(e, 0)",
       "bad argument #1 to 'geometry.Point' (number expected, got table)"},
      // Called as __init on an object, it is named so, and counts the object.
      {"geometry.Point.__init(JointDef(), 1, 'x')",
       "bad argument #3 to '__init' (number expected, got string)"},
      {"geometry.Point.__init(JointDef(), 1)", "'__init' takes 3 argument(s), not 2"},
  };
  for (const Case& c : cases) {
    if (std::string(c.error) == "no error") {
      EXPECT_EQ(Raised(c.chunk), c.error) << c.chunk;
    } else {
      EXPECT_THAT(Raised(c.chunk),
                  AllOf(StartsWith(kNoMatch), EndsWith(std::string("\ngame.lua:1: ") + c.error)))
          << c.chunk;
    }
  }
}

// luabind's text comes first, whole: a script that looks for it finds it.
TEST_F(ScriptMistakes, TheCandidatesComeBeforeTheDescription) {
  EXPECT_EQ(Raised("TwoForms(1)"), std::string(kNoMatch) +
                                       "void TwoForms(int,int,Double&)\n"
                                       "void TwoForms(int,JointDef*)\n"
                                       "game.lua:1: 'TwoForms' takes 2 or 3 argument(s), not 1");
  EXPECT_EQ(Raised("local ok, e = pcall(TakeFlag, 1)\n"
                   "assert(e:find('No matching overload found, candidates:\\n', 1, true) == 1)\n"
                   "error(e, 0)"),
            std::string(kNoMatch) +
                "void TakeFlag(bool)\n"
                "game.lua:1: bad argument #1 to 'TakeFlag' (boolean expected, got number)");
}

// A tail call leaves neither the caller's line nor the name it used: the
// function's own name stands for it.
TEST_F(ScriptMistakes, ATailCallIsNamedByTheFunction) {
  EXPECT_EQ(Raised("return TakeFlag(1)"),
            std::string(kNoMatch) +
                "void TakeFlag(bool)\nbad argument #1 to 'TakeFlag' (boolean expected, got number)");
}

// The whole text is the error's own: a handler that adds a traceback keeps
// it, and the traceback starts where the call was made.
TEST_F(ScriptMistakes, AHandlerGetsTheWholeText) {
  EXPECT_THAT(Raised("local ok, e = xpcall(function()\n"
                     "  TakeFlag(1)\n"
                     "end, debug.traceback)\n"
                     "error(e, 0)"),
              StartsWith(std::string(kNoMatch) +
                         "void TakeFlag(bool)\n"
                         "game.lua:2: bad argument #1 to 'TakeFlag' (boolean expected, got "
                         "number)\nstack traceback:\n\t[C]: in function 'TakeFlag'\n\tgame.lua:2:"));
}

}  // namespace
