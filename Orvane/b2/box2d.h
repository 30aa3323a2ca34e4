// The physics module b2: Box2D's worlds, bodies, shapes and definitions as
// the script sees them.
//
// Lua owns worlds, definitions, shapes and vectors and collects them in any
// order; a world owns its bodies and fixtures. Bodies and fixtures reach Lua
// through wrappers, registered per Box2D object in two maps, which the module
// invalidates when the Box2D object goes (DestroyBody, DestroyFixture, the
// world's collection): a stale wrapper then fails a check instead of touching
// freed memory. Values that point into an object without keeping it alive
// (views) check that it still exists on every use. Numbers are checked
// before they reach Box2D (see box2d_guards.h).
#pragma once

#include <box2d/box2d.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

struct lua_State;

// Held by an object that views may outlive; a view holds it weakly.
using Lifeline = std::shared_ptr<const void>;
Lifeline NewLifeline();

// A Lua value kept in its state while this object lives: held, or weakly
// (then it may be collected meanwhile, and reads as none from then on).
class RegistryRef {
 public:
  RegistryRef() = default;
  ~RegistryRef();
  RegistryRef(const RegistryRef&) = delete;
  RegistryRef& operator=(const RegistryRef&) = delete;

  // Pushes the value; false (and nothing pushed) while none is kept.
  bool Push(lua_State* L) const;
  // Keeps the value at that stack index.
  void Keep(lua_State* L, int index, bool weakly = false);
  // The main thread of the value's state; null while none is kept.
  lua_State* State() const { return main_; }

 private:
  // Pushes the table that holds the value.
  void PushHolder(lua_State* L) const;

  lua_State* main_ = nullptr;
  bool weak_ = false;
};

// Fails the check with that condition text; for views of a vanished object.
[[noreturn]] void FailBox2dCheck(const char* condition);

// A Lua value that points into an object it does not keep alive: a body's
// position, an element of a Vec2Array, the shape of a FixtureDef or the
// centre of that shape. luabind reaches the target through get_pointer on
// every use, which fails the check `gone` once the owner no longer exists.
template <class T>
class View {
 public:
  View(T* target, const Lifeline& owner, const char* gone)
      : target_(target), owner_(owner), gone_(gone) {}

  // A view of nothing (target null) stands for nil.
  T* get() const {
    if (target_ && owner_.expired()) FailBox2dCheck(gone_);
    return target_;
  }

 private:
  T* target_;
  std::weak_ptr<const void> owner_;
  const char* gone_;
};

template <class T>
T* get_pointer(const View<T>& view) {
  return view.get();
}

// Script class Vec2: a Box2D vector that starts at zero.
struct ScriptVec2 : b2Vec2 {
  ScriptVec2() : b2Vec2(0.0f, 0.0f) {}
  ScriptVec2(float x, float y) : b2Vec2(x, y) {}
};

// Script class Vec2Array: n vectors, all zero at first; the length is fixed.
class Vec2Array {
 public:
  explicit Vec2Array(double n);
  Vec2Array(const Vec2Array&) = delete;
  Vec2Array& operator=(const Vec2Array&) = delete;

  // Element i, counting from 1; a view that fails "array" once Lua
  // collected the array.
  View<b2Vec2> element(double i);
  const b2Vec2* data() const { return elements_->data(); }
  int size() const { return static_cast<int>(elements_->size()); }

 private:
  std::shared_ptr<std::vector<b2Vec2>> elements_;
};

// Script class Body. Never owns the body; null once it is gone.
class BodyWrapper {
 public:
  explicit BodyWrapper(b2Body* new_body) : body(new_body) {}
  ~BodyWrapper();
  BodyWrapper(const BodyWrapper&) = delete;
  BodyWrapper& operator=(const BodyWrapper&) = delete;

  b2Body* body;
};

// Script class Fixture. Never owns the fixture; null once it is gone.
class FixtureWrapper {
 public:
  explicit FixtureWrapper(b2Fixture* new_fixture) : fixture(new_fixture) {}
  ~FixtureWrapper();
  FixtureWrapper(const FixtureWrapper&) = delete;
  FixtureWrapper& operator=(const FixtureWrapper&) = delete;

  b2Fixture* fixture;
};

// Every wrapper of each live Box2D body and fixture that has one, shared by
// all worlds and Lua states; empty whenever no wrapper exists.
extern std::map<b2Body*, std::set<BodyWrapper*>> bwrapper_owned;
extern std::map<b2Fixture*, std::set<FixtureWrapper*>> fwrapper_owned;

// Script class World: a Box2D world. Deleting it invalidates the wrappers
// and views of all its bodies and fixtures, as DestroyBody does, before
// Box2D deletes them.
class World {
 public:
  World(const b2Vec2& gravity, bool do_sleep);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  b2World& world() { return world_; }
  const b2World& world() const { return world_; }

 private:
  b2World world_;
};

// A shape the script made. Definitions point at it without keeping it alive.
class ScriptShape {
 public:
  virtual ~ScriptShape() = default;
  const Lifeline& lifeline() const { return lifeline_; }

 private:
  Lifeline lifeline_ = NewLifeline();
};

// Script class PolygonShape: no vertices until SetAsBox or Set.
class ScriptPolygonShape : public b2PolygonShape, public ScriptShape {};

// Script class CircleShape: radius 0 at the origin at first.
class ScriptCircleShape : public b2CircleShape, public ScriptShape {};

// Script class FixtureDef: Box2D's defaults; its shape is not kept alive.
class ScriptFixtureDef : public b2FixtureDef {
 public:
  // Null when none was set, or when Lua collected it since.
  const b2Shape* Shape() const;
  void SetShape(const b2Shape* new_shape);

 private:
  std::weak_ptr<const void> shape_alive_;
};

// Script class RevoluteJointDef: Box2D's defaults; it remembers whether the
// bodies it was initialised with still exist.
class ScriptRevoluteJointDef : public b2RevoluteJointDef {
 public:
  void Initialize(BodyWrapper* a, BodyWrapper* b, const b2Vec2& anchor);
  bool BodiesExist() const;

 private:
  std::weak_ptr<const void> body_a_alive_, body_b_alive_;
};

// ---- World ----
// A new body owned by the world; its new wrapper is Lua's.
BodyWrapper* CreateBody(World* world, const b2BodyDef* def);
void DestroyBody(World* world, BodyWrapper* bwrap);
void CreateJoint(World* world, const b2JointDef* def);
void Step(World& world, double time_step, double velocity_iterations,
          double position_iterations);
void ClearForces(World& world);

// ---- Body ----
FixtureWrapper* CreateFixture(BodyWrapper* body, const ScriptFixtureDef* def);
FixtureWrapper* CreateFixture(BodyWrapper* body, const b2Shape* def);
FixtureWrapper* CreateFixture(BodyWrapper* body, const b2Shape* def, double density);
void DestroyFixture(BodyWrapper* bwrap, FixtureWrapper* fwrap);
// A view of the body's position, which follows the body as it moves and
// fails "body" once the body is gone.
View<const b2Vec2> BodyPosition(const BodyWrapper& wrapper);
// What the Lua binding keeps with a body for fast reads of its position
// (box2d_positions_lua.cpp): the view's Lua value, made on the first read,
// and the own member table of the body's object. Emptied when the body goes.
struct BodyPositionCache {
  BodyPositionCache() = default;
  ~BodyPositionCache();
  BodyPositionCache(const BodyPositionCache&) = delete;
  BodyPositionCache& operator=(const BodyPositionCache&) = delete;

  RegistryRef view;
  RegistryRef body_fields;
};
// Fails "body" once the body is gone.
BodyPositionCache& PositionCacheOf(const BodyWrapper& wrapper);
float BodyAngle(const BodyWrapper& wrapper);
b2Vec2 BodyLinearVelocity(const BodyWrapper& wrapper);
void SetBodyLinearVelocity(BodyWrapper& wrapper, const b2Vec2& velocity);
float BodyAngularVelocity(const BodyWrapper& wrapper);
void SetBodyAngularVelocity(BodyWrapper& wrapper, double velocity);
bool BodyAwake(const BodyWrapper& wrapper);
void SetBodyAwake(BodyWrapper& wrapper, bool awake);

// ---- Definitions and shapes ----
int BodyDefType(const b2BodyDef& def);
void SetBodyDefType(b2BodyDef& def, double type);
void SetAsBox(ScriptPolygonShape& shape, double hx, double hy);
void SetAsBox(ScriptPolygonShape& shape, double hx, double hy, const b2Vec2& center,
              double angle);
void SetPolygon(ScriptPolygonShape& shape, const Vec2Array* array);
// The centre as a view that fails "shape" once the shape is gone.
View<b2Vec2> CircleCenter(const ScriptCircleShape& shape);
void SetCircleCenter(ScriptCircleShape& shape, const b2Vec2& center);
View<const b2Shape> FixtureDefShape(const ScriptFixtureDef& def);
void SetFixtureDefShape(ScriptFixtureDef& def, const b2Shape* shape);

// ---- Fast position reads (box2d_positions_lua.cpp) ----
// Prepares a new state for them, before any script runs.
void PrepareFastPositionReads(lua_State* L);
// Body.position through luabind, the first time for the body's object:
// makes the view, or finds it, and keeps it on the object.
int ReadBodyPosition(lua_State* L);

// The module "b2" with its thirteen classes, into a new Lua state.
void RegisterBox2d(lua_State* L);
