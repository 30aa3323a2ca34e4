/*
 * Gives scripts Box2D worlds, bodies, fixtures, shapes and joints, checking every number and
 * definition before Box2D sees it. Each body or fixture reaches Lua through wrappers listed in two
 * global maps. ForgetBody and ForgetFixture null those wrappers and erase their entries before
 * Box2D frees the object, so a later call through a stale wrapper fails a CHECK. Each body made
 * here carries a heap BodyRecord in its user data. The record's lifeline expires when the body is
 * forgotten, which makes position views fail "body" and joint definitions report missing bodies.
 * Shapes and definitions are linked by weak lifelines in the same way, and RegistryRef pins Lua
 * values in per-state registry tables keyed by its own address.
 */
#include "Orvane/b2/box2d.h"

#include <lua.hpp>
#include <luabind/get_main_thread.hpp>

#include <cstdint>
#include <string>

#include "Orvane/b2/box2d_guards.h"
#include "Orvane/base/debug.h"
#include "Wexel/Base.h"

#define ORVANE_UNIT "Orvane/box2d"

// A body may have several wrappers; a set is erased as soon as it empties, by a wrapper's
// destructor or by ForgetBody.
std::map<b2Body*, std::set<BodyWrapper*>> bwrapper_owned;
std::map<b2Fixture*, std::set<FixtureWrapper*>> fwrapper_owned;

namespace {

// What the module keeps beside each body it made, in the body's user data;
// deleted with the body.
struct BodyRecord {
  // Views and joint definitions hold this only weakly, so deleting the record in ForgetBody
  // expires all of them at once.
  Lifeline lifeline = NewLifeline();
  BodyPositionCache position;
};

// The user data is set by CreateBody and reset to 0 by ForgetBody, so this CHECK fails for a body
// that was never recorded or is already forgotten.
BodyRecord& RecordOf(b2Body* body) {
  auto* record = reinterpret_cast<BodyRecord*>(body->GetUserData().pointer);
  CHECK(record);
  return *record;
}

const Lifeline& ShapeLifeline(const b2Shape* shape) {
  // Every shape a script holds was made by a script constructor.
  auto* owner = dynamic_cast<const ScriptShape*>(shape);
  CHECK(owner);
  return owner->lifeline();
}

// Invalidates the fixture's wrappers and forgets them.
void ForgetFixture(b2Fixture* fixture) {
  auto entry = fwrapper_owned.find(fixture);
  if (entry == fwrapper_owned.end()) return;
  // Nulled wrappers return early from their destructors, so erasing the entry here leaves no
  // dangling set behind.
  for (FixtureWrapper* wrapper : entry->second) wrapper->fixture = nullptr;
  fwrapper_owned.erase(entry);
}

// Invalidates the wrappers and views of the body and of its fixtures, and
// forgets them, before Box2D deletes the body.
void ForgetBody(b2Body* body) {
  // Fixtures go first, while the body and its fixture list are still intact.
  for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    ForgetFixture(fixture);
  auto entry = bwrapper_owned.find(body);
  if (entry != bwrapper_owned.end()) {
    for (BodyWrapper* wrapper : entry->second) wrapper->body = nullptr;
    bwrapper_owned.erase(entry);
  }
  // Deleting the record expires its lifeline; resetting the pointer makes any later RecordOf on
  // this body fail its CHECK.
  delete &RecordOf(body);
  body->GetUserData().pointer = 0;
}

// Box2D 2.1, which scripts were written for, gives every dynamic body a
// mass of 1 while its fixtures have none; 2.4 leaves it 0, and such a body
// hangs in the air. SetMassData still makes a mass of 0 into 1.
void KeepDynamicBodyMassive(b2Body* body) {
  // Example: a dynamic body whose only fixture is a circle of density 0 ends ResetMassData with
  // mass 0, and the call below gives it mass 1 centred on its origin.
  if (body->GetType() != b2_dynamicBody || body->GetMass() > 0) return;
  b2MassData none;
  none.mass = 0;
  none.center.SetZero();
  none.I = 0;
  body->SetMassData(&none);
}

b2Body* LiveBody(const BodyWrapper& wrapper) {
  b2Body* body = wrapper.body;
  // Fails for a wrapper whose body was destroyed, either alone or with its world.
  CHECK(body);
  return body;
}

FixtureWrapper* WrapNewFixture(b2Fixture* newfixt) {
  auto entry = fwrapper_owned.find(newfixt);
  // A freshly created fixture must have no entry yet; if one remains, the code logs how many
  // wrappers it holds and passes the failure on.
  if (entry != fwrapper_owned.end()) {
    const int line = __LINE__;
    LogF(LogLocation{ORVANE_UNIT, line}, "Error at %s:%d - %s\n", ORVANE_UNIT, line,
         "!fwrapper_owned.count(newfixt)");
    WX_LOG(ORVANE_UNIT, "%d", static_cast<int>(entry->second.size()));
    HandleFailure(ORVANE_UNIT, line);
  }
  auto* wrapper = new FixtureWrapper(newfixt);
  fwrapper_owned[newfixt].insert(wrapper);
  return wrapper;
}

// Box2D reads the shape's numbers when it makes the fixture.
void CheckShape(const b2Shape& shape) {
  if (shape.GetType() == b2Shape::e_circle) {
    CheckedNumber(shape.m_radius, 0, kMaxMagnitude, "b2.Body:CreateFixture: the circle's m_radius");
    CheckedVec2(static_cast<const b2CircleShape&>(shape).m_p,
                "b2.Body:CreateFixture: the circle's m_p");
  } else if (static_cast<const b2PolygonShape&>(shape).m_count < 3) {
    throw ScriptError("b2.Body:CreateFixture: the PolygonShape has no vertices yet (SetAsBox or Set)");
  }
}

// The definition is taken by value, so the checked density and friction never write back into the
// script's FixtureDef.
FixtureWrapper* AddFixture(b2Body* body, b2FixtureDef def) {
  CheckShape(*def.shape);
  def.density = CheckedNumber(def.density, 0, kMaxMaterial, "b2.Body:CreateFixture: density");
  def.friction = CheckedNumber(def.friction, 0, kMaxMaterial, "b2.Body:CreateFixture: friction");
  // Box2D recomputes the body's mass for a fixture with a density.
  if (def.density > 0) {
    // MassFault replays Box2D's mass computation so that a case Box2D would assert on becomes a
    // script error, and the fixture is never made.
    if (const char* fault = MassFault(*body, def.shape, def.density, nullptr))
      throw ScriptError(std::string("b2.Body:CreateFixture: ") + fault);
  }
  b2Fixture* fixture = body->CreateFixture(&def);
  // A density on a shape without area leaves the body without mass.
  KeepDynamicBodyMassive(body);
  return WrapNewFixture(fixture);
}

}  // namespace

// Only the pointer's identity and expiry matter, never the char it points to.
Lifeline NewLifeline() { return std::make_shared<char>(); }

RegistryRef::~RegistryRef() {
  // A null main_ means Keep never ran, so there is no entry to remove.
  if (!main_) return;
  PushHolder(main_);
  lua_pushlightuserdata(main_, this);
  lua_pushnil(main_);
  lua_rawset(main_, -3);
  lua_pop(main_, 1);
}

void RegistryRef::PushHolder(lua_State* L) const {
  // Two tables per state, one with weak values, under the addresses of these
  // constants. Entries are keyed by the RegistryRef itself, not by slot
  // numbers: a slot that the collector emptied could be handed to another
  // value, and a weakly kept entry that vanished must never read as another.
  static const char kHeld = 0, kWeaklyHeld = 0;
  // Choosing the table by weak_ means Push and the destructor look in the same table Keep wrote
  // to.
  const char* key = weak_ ? &kWeaklyHeld : &kHeld;
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  // The holder already exists; it is left on the stack for the caller.
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  // Weak values let the collector take a weakly kept value; the light-userdata key itself is never
  // collected.
  if (weak_) {
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
  }
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

bool RegistryRef::Push(lua_State* L) const {
  if (!main_) return false;
  PushHolder(L);
  lua_pushlightuserdata(L, const_cast<RegistryRef*>(this));
  lua_rawget(L, -2);
  // Removes the holder, so exactly one value remains on the stack.
  lua_remove(L, -2);
  // A weakly kept value that was collected reads as nil and is reported as none.
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

void RegistryRef::Keep(lua_State* L, int index, bool weakly) {
  // Each RegistryRef keeps at most one value in its lifetime.
  CHECK(!main_);
  // PushHolder pushes onto the stack, so a relative index is made absolute first; for example -1
  // with 5 values on the stack becomes 5.
  if (index < 0) index += lua_gettop(L) + 1;
  weak_ = weakly;
  PushHolder(L);
  lua_pushlightuserdata(L, this);
  lua_pushvalue(L, index);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  // The destructor later uses this main thread instead of L, which may be a coroutine; the
  // registry is shared by every thread of a state.
  main_ = luabind::get_main_thread(L);
}

void FailBox2dCheck(const char* condition) { FailCheck(ORVANE_UNIT, __LINE__, condition); }

// The vector sits behind a shared_ptr so element views can hold it weakly and fail "array" once
// Lua collects the array.
Vec2Array::Vec2Array(double n)
    : elements_(std::make_shared<std::vector<b2Vec2>>(
          CheckedWholeNumber(n, 0, kMaxVec2ArraySize, "b2.Vec2Array: n"), b2Vec2(0.0f, 0.0f))) {}

View<b2Vec2> Vec2Array::element(double i) {
  // Counting from 1: i = 1 maps to index 0. With size 0 the range 1..0 is empty, so every i
  // throws.
  const int index = CheckedWholeNumber(i, 1, size(), "b2.Vec2Array:element: i");
  return View<b2Vec2>(&(*elements_)[index - 1], elements_, "array");
}

BodyWrapper::~BodyWrapper() {
  // A null body means ForgetBody already removed this wrapper from the map.
  if (!body) return;
  CHECK(bwrapper_owned[body].count(this));
  std::set<BodyWrapper*>& wrappers = bwrapper_owned[body];
  wrappers.erase(this);
  // Erasing the empty set keeps the map free of bodies that have no wrappers.
  if (wrappers.empty()) bwrapper_owned.erase(body);
}

FixtureWrapper::~FixtureWrapper() {
  if (!fixture) return;
  CHECK(fwrapper_owned[fixture].count(this));
  std::set<FixtureWrapper*>& wrappers = fwrapper_owned[fixture];
  wrappers.erase(this);
  if (wrappers.empty()) fwrapper_owned.erase(fixture);
}

World::World(const b2Vec2& gravity, bool do_sleep)
    : world_(CheckedVec2(gravity, "b2.World: gravity")) {
  world_.SetAllowSleeping(do_sleep);
}

World::~World() {
  // The destructor body runs before the member world_ is destroyed, so every wrapper is nulled
  // while Box2D's bodies still exist.
  for (b2Body* body = world_.GetBodyList(); body; body = body->GetNext()) ForgetBody(body);
}

// The raw pointer is kept even after the shape is collected, but it is only returned while the
// lifeline lives.
const b2Shape* ScriptFixtureDef::Shape() const { return shape_alive_.expired() ? nullptr : shape; }

void ScriptFixtureDef::SetShape(const b2Shape* new_shape) {
  shape = new_shape;
  // A reset weak_ptr reads as expired, so setting a null shape makes Shape return null.
  shape_alive_.reset();
  if (new_shape) shape_alive_ = ShapeLifeline(new_shape);
}

void ScriptRevoluteJointDef::Initialize(BodyWrapper* a, BodyWrapper* b, const b2Vec2& anchor) {
  CHECK(a);
  CHECK(a->body);
  CHECK(b);
  CHECK(b->body);
  CheckedVec2(anchor, "b2.RevoluteJointDef:Initialize: anchor");
  b2RevoluteJointDef::Initialize(a->body, b->body, anchor);
  // A definition that was never initialised holds empty weak_ptrs, which read as expired, so
  // BodiesExist is false for it.
  body_a_alive_ = RecordOf(a->body).lifeline;
  body_b_alive_ = RecordOf(b->body).lifeline;
}

bool ScriptRevoluteJointDef::BodiesExist() const {
  return !body_a_alive_.expired() && !body_b_alive_.expired();
}

BodyWrapper* CreateBody(World* world, const b2BodyDef* def) {
  CHECK(world);
  CHECK(def);
  CheckedVec2(def->position, "b2.World:CreateBody: the definition's position");
  b2Body* newbody = world->world().CreateBody(def);
  // A fresh body has no fixtures yet, so a dynamic one would otherwise start with mass 0.
  KeepDynamicBodyMassive(newbody);
  // A stale entry for the new address would attach old wrappers to this body.
  CHECK(!bwrapper_owned.count(newbody));
  newbody->GetUserData().pointer = reinterpret_cast<uintptr_t>(new BodyRecord);
  auto* wrapper = new BodyWrapper(newbody);
  bwrapper_owned[newbody].insert(wrapper);
  return wrapper;
}

void DestroyBody(World* world, BodyWrapper* bwrap) {
  CHECK(world);
  CHECK(bwrap);
  CHECK(bwrap->body);
  b2Body* body = bwrap->body;
  // Refuses a body that belongs to another world.
  CHECK(body->GetWorld() == &world->world());
  // Runs before DestroyBody because it walks the fixture list and reads the user data of the
  // still-live body.
  ForgetBody(body);
  world->world().DestroyBody(body);
}

void CreateJoint(World* world, const b2JointDef* def) {
  CHECK(world);
  CHECK(def);
  // The only joint definition a script can make.
  CHECK(def->type == e_revoluteJoint);
  auto* jdef = static_cast<const ScriptRevoluteJointDef*>(def);
  // Never initialised, or a body destroyed since.
  CHECK(jdef->BodiesExist());
  CHECK(jdef->bodyA->GetWorld() == &world->world() && jdef->bodyB->GetWorld() == &world->world());
  if (jdef->bodyA == jdef->bodyB)
    throw ScriptError("b2.World:CreateJoint: a joint needs two different bodies");
  world->world().CreateJoint(def);
}

void Step(World& world, double time_step, double velocity_iterations,
          double position_iterations) {
  const float dt = CheckedNumber(time_step, 0, kMaxTimeStep, "b2.World:Step: timeStep");
  // Example: timeStep 0.000001 passes the range check, but it is neither 0 nor at least 0.00001,
  // so it throws.
  if (dt != 0 && time_step < kMinTimeStep) {
    throw ScriptError(Format("b2.World:Step: timeStep must be 0 or at least %g, not %g",
                             kMinTimeStep, time_step));
  }
  world.world().Step(
      dt, CheckedWholeNumber(velocity_iterations, 1, kMaxIterations, "b2.World:Step: velocityIterations"),
      CheckedWholeNumber(position_iterations, 1, kMaxIterations, "b2.World:Step: positionIterations"));
}

void ClearForces(World& world) { world.world().ClearForces(); }

FixtureWrapper* CreateFixture(BodyWrapper* body, const ScriptFixtureDef* def) {
  CHECK(body);
  CHECK(def);
  CHECK(body->body);
  // No shape was set, or Lua collected it since.
  CHECK(def->Shape());
  // AddFixture receives a copy, so its checks do not change the script's definition.
  return AddFixture(body->body, *def);
}

FixtureWrapper* CreateFixture(BodyWrapper* body, const b2Shape* def) {
  // The shape-only form makes a fixture of density 0, which leaves the body's mass alone.
  return CreateFixture(body, def, 0);
}

FixtureWrapper* CreateFixture(BodyWrapper* body, const b2Shape* def, double density) {
  CHECK(body);
  CHECK(def);
  CHECK(body->body);
  b2FixtureDef fixture_def;
  fixture_def.shape = def;
  fixture_def.density = CheckedNumber(density, 0, kMaxMaterial, "b2.Body:CreateFixture: density");
  return AddFixture(body->body, fixture_def);
}

void DestroyFixture(BodyWrapper* bwrap, FixtureWrapper* fwrap) {
  CHECK(bwrap);
  CHECK(bwrap->body);
  CHECK(fwrap);
  CHECK(fwrap->fixture);
  b2Fixture* fixture = fwrap->fixture;
  CHECK(fixture->GetBody() == bwrap->body);
  // Box2D recomputes the mass of what remains.
  if (const char* fault = MassFault(*bwrap->body, nullptr, 0, fixture))
    throw ScriptError(std::string("b2.Body:DestroyFixture: ") + fault);
  ForgetFixture(fixture);
  bwrap->body->DestroyFixture(fixture);
  // Removing the last fixture with density can leave a dynamic body with mass 0.
  KeepDynamicBodyMassive(bwrap->body);
}

View<const b2Vec2> BodyPosition(const BodyWrapper& wrapper) {
  b2Body* body = LiveBody(wrapper);
  // Points at Box2D's own position storage, so every read follows the body as it moves.
  return View<const b2Vec2>(&body->GetPosition(), RecordOf(body).lifeline, "body");
}

BodyPositionCache& PositionCacheOf(const BodyWrapper& wrapper) {
  return RecordOf(LiveBody(wrapper)).position;
}

float BodyAngle(const BodyWrapper& wrapper) { return LiveBody(wrapper)->GetAngle(); }

b2Vec2 BodyLinearVelocity(const BodyWrapper& wrapper) {
  return LiveBody(wrapper)->GetLinearVelocity();
}

void SetBodyLinearVelocity(BodyWrapper& wrapper, const b2Vec2& velocity) {
  LiveBody(wrapper)->SetLinearVelocity(CheckedVec2(velocity, "b2.Body.linearvelocity"));
}

float BodyAngularVelocity(const BodyWrapper& wrapper) {
  return LiveBody(wrapper)->GetAngularVelocity();
}

void SetBodyAngularVelocity(BodyWrapper& wrapper, double velocity) {
  LiveBody(wrapper)->SetAngularVelocity(
      CheckedNumber(velocity, -kMaxMagnitude, kMaxMagnitude, "b2.Body.angularvelocity"));
}

bool BodyAwake(const BodyWrapper& wrapper) { return LiveBody(wrapper)->IsAwake(); }

void SetBodyAwake(BodyWrapper& wrapper, bool awake) { LiveBody(wrapper)->SetAwake(awake); }

int BodyDefType(const b2BodyDef& def) { return def.type; }

void SetBodyDefType(b2BodyDef& def, double type) {
  // Box2D numbers static, kinematic and dynamic bodies 0, 1 and 2; any other value, or a fraction,
  // throws.
  def.type = static_cast<b2BodyType>(
      CheckedWholeNumber(type, b2_staticBody, b2_dynamicBody, "b2.BodyDef.type"));
}

void SetAsBox(ScriptPolygonShape& shape, double hx, double hy) {
  // Both half-widths must stay positive even after conversion to float.
  shape.b2PolygonShape::SetAsBox(
      CheckedPositiveNumber(hx, kMaxMagnitude, "b2.PolygonShape:SetAsBox: hx"),
      CheckedPositiveNumber(hy, kMaxMagnitude, "b2.PolygonShape:SetAsBox: hy"));
}

void SetAsBox(ScriptPolygonShape& shape, double hx, double hy, const b2Vec2& center,
              double angle) {
  shape.b2PolygonShape::SetAsBox(
      CheckedPositiveNumber(hx, kMaxMagnitude, "b2.PolygonShape:SetAsBox: hx"),
      CheckedPositiveNumber(hy, kMaxMagnitude, "b2.PolygonShape:SetAsBox: hy"),
      CheckedVec2(center, "b2.PolygonShape:SetAsBox: center"),
      CheckedNumber(angle, -kMaxMagnitude, kMaxMagnitude, "b2.PolygonShape:SetAsBox: angle"));
}

void SetPolygon(ScriptPolygonShape& shape, const Vec2Array* array) {
  CHECK(array);
  // PolygonFault replays Set's own steps, so input that Set would assert on is refused first.
  if (const char* fault = PolygonFault(array->data(), array->size()))
    throw ScriptError(std::string("b2.PolygonShape:Set: ") + fault);
  shape.Set(array->data(), array->size());
}

View<b2Vec2> CircleCenter(const ScriptCircleShape& shape) {
  // Writable even through a read-only view of the shape, as luabind's own
  // member views are.
  return View<b2Vec2>(const_cast<b2Vec2*>(&shape.m_p), shape.lifeline(), "shape");
}

// Not checked here; CheckShape checks the centre when a fixture is made from the shape.
void SetCircleCenter(ScriptCircleShape& shape, const b2Vec2& center) { shape.m_p = center; }

View<const b2Shape> FixtureDefShape(const ScriptFixtureDef& def) {
  const b2Shape* shape = def.Shape();
  // A view of nothing stands for nil in Lua.
  if (!shape) return View<const b2Shape>(nullptr, nullptr, "shape");
  return View<const b2Shape>(shape, ShapeLifeline(shape), "shape");
}

void SetFixtureDefShape(ScriptFixtureDef& def, const b2Shape* shape) { def.SetShape(shape); }
