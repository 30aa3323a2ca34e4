// The module b2 through luabind: thirteen classes, their text forms, and the
// Lua errors of refused requests.
#include <boost/bind/placeholders.hpp>
#include <lua.hpp>
#include <luabind/adopt_policy.hpp>
#include <luabind/dependency_policy.hpp>
#include <luabind/luabind.hpp>

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>

#include "Orvane/b2/box2d.h"
#include "Orvane/b2/box2d_guards.h"
#include "Orvane/script/script_args.h"

namespace {

// "0x" and lower-case hex digits; a null address is 0.
std::string Address(const void* address) {
  if (!address) return "0";
  // Room for "0x", up to 16 hex digits of a 64-bit address and the terminating zero; snprintf
  // truncates rather than overruns.
  char text[2 + 16 + 1];
  std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
  return text;
}

// The label must be a char array with linkage, which is why the labels below are namespace-scope
// constexpr arrays; each instantiation is one class's __tostring, and an object at 0x1a2b with
// kShapeLabel reads "[b2Shape 0x1a2b]".
template <const char* kLabel, class T>
std::string Labelled(const T& object) {
  return kLabel + Address(&object) + "]";
}

constexpr char kWorldLabel[] = "[b2World ";
constexpr char kBodyDefLabel[] = "[b2BodyDef ";
constexpr char kShapeLabel[] = "[b2Shape ";
constexpr char kPolygonShapeLabel[] = "[b2PolygonShape ";
constexpr char kCircleShapeLabel[] = "[b2CircleShape ";
constexpr char kFixtureDefLabel[] = "[b2FixtureDef ";
constexpr char kRevoluteJointDefLabel[] = "[b2RevoluteJointDef ";

// Shows the address of the engine world that World holds, not of the World object, under the same
// label that Labelled would use.
std::string WorldText(const World& world) {
  return kWorldLabel + Address(&world.world()) + "]";
}
// Shows the body the wrapper points to, so a wrapper holding a null body reads "[b2BodyWrapper
// 0]".
std::string BodyText(const BodyWrapper& wrapper) {
  return "[b2BodyWrapper " + Address(wrapper.body) + "]";
}
std::string FixtureText(const FixtureWrapper& wrapper) {
  return "[b2FixtureWrapper " + Address(wrapper.fixture) + "]";
}

// Pushes the C function, takes a reference to it from the stack top, then pops it, so the stack is
// left as it was on entry.
luabind::object LuaFunction(lua_State* L, lua_CFunction function) {
  lua_pushcfunction(L, function);
  luabind::object object(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return object;
}

// Coordinates are widened to double before streaming, so they print with the stream's default six
// significant digits; (1.5f, -2.0f) reads "(1.5, -2)".
std::string Vec2Text(const b2Vec2& v) {
  std::ostringstream text;
  text << "(" << static_cast<double>(v.x) << ", " << static_cast<double>(v.y) << ")";
  return text.str();
}

}  // namespace

void RegisterBox2d(lua_State* L) {
  RegisterScriptErrors();

  using luabind::class_;
  using luabind::constructor;
  using luabind::value;
  using FixtureFromDef = FixtureWrapper* (*)(BodyWrapper*, const ScriptFixtureDef*);
  using FixtureFromShape = FixtureWrapper* (*)(BodyWrapper*, const b2Shape*);
  using FixtureFromShapeDensity = FixtureWrapper* (*)(BodyWrapper*, const b2Shape*, double);
  using Box = void (*)(ScriptPolygonShape&, double, double);
  using TurnedBox = void (*)(ScriptPolygonShape&, double, double, const b2Vec2&, double);
  // adopt on the result hands the returned wrapper to Lua, so the object that CreateBody or
  // CreateFixture returns is deleted by Lua's collector.
  const auto adopted = luabind::adopt(luabind::result);
  // dependency(result, _1) keeps the first argument, the circle shape, referenced for as long as
  // the value returned for m_p is, because that value refers into the shape.
  const auto kept_by_owner = luabind::dependency(luabind::result, boost::placeholders::_1);

  // Overloads that share a Lua name (CreateFixture, SetAsBox) are chosen by luabind from the count
  // and types of the arguments at each call; the function-pointer casts pick each C++ overload.
  luabind::module(L, "b2")[
    class_<b2Vec2, ScriptVec2>("Vec2")
      .def(constructor<>())
      .def(constructor<float, float>())
      .def_readwrite("x", &b2Vec2::x)
      .def_readwrite("y", &b2Vec2::y)
      .def("Length", &b2Vec2::Length)
      .def("LengthSquared", &b2Vec2::LengthSquared)
      .def("Normalize", &b2Vec2::Normalize)
      .def("__tostring", &Vec2Text),
    class_<Vec2Array>("Vec2Array")
      .def(constructor<double>())
      .def("element", &Vec2Array::element),
    class_<BodyWrapper>("Body")
      .property("angle", &BodyAngle)
      .property("linearvelocity", &BodyLinearVelocity, &SetBodyLinearVelocity)
      .property("angularvelocity", &BodyAngularVelocity, &SetBodyAngularVelocity)
      .property("awake", &BodyAwake, &SetBodyAwake)
      .def("CreateFixture", FixtureFromDef(&CreateFixture), adopted)
      .def("CreateFixture", FixtureFromShape(&CreateFixture), adopted)
      .def("CreateFixture", FixtureFromShapeDensity(&CreateFixture), adopted)
      .def("DestroyFixture", &DestroyFixture)
      .def("__tostring", &BodyText),
    class_<World>("World")
      .def(constructor<const b2Vec2&, bool>())
      .def("CreateBody", &CreateBody, adopted)
      .def("DestroyBody", &DestroyBody)
      .def("CreateJoint", &CreateJoint)
      .def("Step", &Step)
      .def("ClearForces", &ClearForces)
      .def("__tostring", &WorldText),
    class_<b2BodyDef>("BodyDef")
      .def(constructor<>())
      .def_readwrite("position", &b2BodyDef::position)
      .property("type", &BodyDefType, &SetBodyDefType)
      .enum_("constants")[
        value("staticBody", b2_staticBody),
        value("kinematicBody", b2_kinematicBody),
        value("dynamicBody", b2_dynamicBody)
      ]
      .def("__tostring", &Labelled<kBodyDefLabel, b2BodyDef>),
    class_<b2Shape>("Shape")
      .def("__tostring", &Labelled<kShapeLabel, b2Shape>),
    class_<ScriptPolygonShape, b2Shape>("PolygonShape")
      .def(constructor<>())
      .def("SetAsBox", Box(&SetAsBox))
      .def("SetAsBox", TurnedBox(&SetAsBox))
      .def("Set", &SetPolygon)
      .def("__tostring", &Labelled<kPolygonShapeLabel, ScriptPolygonShape>),
    class_<ScriptCircleShape, b2Shape>("CircleShape")
      .def(constructor<>())
      .property("m_p", &CircleCenter, &SetCircleCenter, kept_by_owner)
      .def_readwrite("m_radius", &b2CircleShape::m_radius)
      .def("__tostring", &Labelled<kCircleShapeLabel, ScriptCircleShape>),
    class_<FixtureWrapper>("Fixture")
      .def("__tostring", &FixtureText),
    class_<ScriptFixtureDef>("FixtureDef")
      .def(constructor<>())
      .property("shape", &FixtureDefShape, &SetFixtureDefShape)
      .def_readwrite("density", &b2FixtureDef::density)
      .def_readwrite("friction", &b2FixtureDef::friction)
      .def_readwrite("filter", &b2FixtureDef::filter)
      .def("__tostring", &Labelled<kFixtureDefLabel, ScriptFixtureDef>),
    class_<b2Filter>("Filter")
      .def_readwrite("categoryBits", &b2Filter::categoryBits)
      .def_readwrite("maskBits", &b2Filter::maskBits)
      .def_readwrite("groupIndex", &b2Filter::groupIndex),
    class_<b2JointDef>("JointDef"),
    class_<ScriptRevoluteJointDef, b2JointDef>("RevoluteJointDef")
      .def(constructor<>())
      .def("Initialize", &ScriptRevoluteJointDef::Initialize)
      .def("__tostring", &Labelled<kRevoluteJointDefLabel, ScriptRevoluteJointDef>)
  ];

  // position is set on the class table after registration, as a luabind property whose getter is a
  // plain C function, so ReadBodyPosition works on the raw Lua stack rather than on converted
  // arguments.
  luabind::object b2 = luabind::globals(L)["b2"];
  b2["Body"]["position"] = luabind::property(LuaFunction(L, &ReadBodyPosition));
  // A plain number, so scripts can size the vertex lists they pass to Set.
  b2["maxPolygonVertices"] = b2_maxPolygonVertices;

  // Must follow the module's registration: it builds a Vec2 object to take luabind's object
  // metatable from.
  PrepareFastPositionReads(L);
}
