// What Box2D asserts on, checked before a script's request reaches it.
// Debian builds Box2D with its assertions live, and an assertion ends the
// process; the module refuses such a request with a Lua error instead.
// Beyond the assertions themselves: numbers near the float range overflow
// inside a step into infinities and NaN, on which the contact solver and the
// continuous collision then assert, so every number has a range.
#pragma once

#include <box2d/box2d.h>

#include "Orvane/script/script_args.h"

// Metres, metres per second and per second squared, radians and radians
// per second: wide enough for any game, far enough from the float range.
constexpr double kMaxMagnitude = 1e6;
// Densities and friction.
constexpr double kMaxMaterial = 1e6;
// A time step of 0 does nothing; otherwise it lies in this range, so that
// Box2D's ratio between two successive steps stays finite.
constexpr double kMinTimeStep = 1e-5;
constexpr double kMaxTimeStep = 10;
constexpr int kMaxIterations = 1000;
// Elements of one Vec2Array (8 bytes each): far more than any outline needs.
constexpr int kMaxVec2ArraySize = 1 << 16;

// The value as a float when it lies in [low, high]; throws otherwise. `what`
// names the parameter, for instance "b2.World:Step: timeStep".
float CheckedNumber(double value, double low, double high, const char* what);
// Above 0 and at most high; throws otherwise.
float CheckedPositiveNumber(double value, double high, const char* what);
// A whole number in [low, high]; throws otherwise.
int CheckedWholeNumber(double value, int low, int high, const char* what);
// Both components finite and within kMaxMagnitude; throws otherwise.
const b2Vec2& CheckedVec2(const b2Vec2& v, const char* what);

// Why b2PolygonShape::Set would assert on these points (too few or too many,
// not finite, fewer than 3 distinct, no hull, an edge or an area too small);
// null when it would not. Follows Set's own steps and float operations.
const char* PolygonFault(const b2Vec2* points, int count);

// Why Box2D would fail when it recomputes the body's mass after adding a
// fixture of `added` with `density` (when added is not null) and without
// `removed` (when not null): an area too small for a density, or a rotational
// inertia lost to rounding; null when it would not. Follows
// b2Body::ResetMassData's own steps and float operations.
const char* MassFault(const b2Body& body, const b2Shape* added, float density,
                      const b2Fixture* removed);
