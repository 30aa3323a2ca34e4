#include "Orvane/b2/box2d_guards.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "Wexel/Base.h"

namespace {

// The part of a body's rotational inertia that must survive moving it to
// the centre of mass: less is rounding noise of the sum about the origin,
// where Box2D asserts a positive value and then divides by it.
constexpr float kInertiaMargin = 64 * FLT_EPSILON;

bool Within(float x, double limit) { return std::isfinite(x) && std::fabs(x) <= limit; }

// As %g shows it, NaN spelt as in every other refusal.
std::string Shown(double value) { return NumberText(value, 6); }

// The area that b2PolygonShape::ComputeMass sums, in its order.
float MassArea(const b2PolygonShape& polygon) {
  const b2Vec2 s = polygon.m_vertices[0];
  float area = 0.0f;
  for (int32 i = 0; i < polygon.m_count; ++i) {
    b2Vec2 e1 = polygon.m_vertices[i] - s;
    b2Vec2 e2 = i + 1 < polygon.m_count ? polygon.m_vertices[i + 1] - s : polygon.m_vertices[0] - s;
    float D = b2Cross(e1, e2);
    area += 0.5f * D;
  }
  return area;
}

// The area that b2PolygonShape::Set's centroid sums over the hull, in its order.
float CentroidArea(const b2Vec2* vs, int32 count) {
  const b2Vec2 s = vs[0];
  float area = 0.0f;
  for (int32 i = 0; i < count; ++i) {
    b2Vec2 p1 = vs[0] - s;
    b2Vec2 p2 = vs[i] - s;
    b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
    b2Vec2 e1 = p2 - p1;
    b2Vec2 e2 = p3 - p1;
    float D = b2Cross(e1, e2);
    area += 0.5f * D;
  }
  return area;
}

}  // namespace

float CheckedNumber(double value, double low, double high, const char* what) {
  if (!(value >= low && value <= high))
    throw ScriptError(Format("%s must be a number from %g to %g, not %s", what, low, high,
                             Shown(value).c_str()));
  return static_cast<float>(value);
}

float CheckedPositiveNumber(double value, double high, const char* what) {
  // Positive as a float too: a double below the float range would become 0.
  if (!(value > 0 && value <= high) || !(static_cast<float>(value) > 0.0f))
    throw ScriptError(Format("%s must be a number above 0, at most %g, not %s", what, high,
                             Shown(value).c_str()));
  return static_cast<float>(value);
}

int CheckedWholeNumber(double value, int low, int high, const char* what) {
  if (!(value >= low && value <= high) || value != std::floor(value))
    throw ScriptError(Format("%s must be a whole number from %d to %d, not %s", what, low, high,
                             Shown(value).c_str()));
  return static_cast<int>(value);
}

const b2Vec2& CheckedVec2(const b2Vec2& v, const char* what) {
  if (!Within(v.x, kMaxMagnitude) || !Within(v.y, kMaxMagnitude)) {
    throw ScriptError(Format("%s must have coordinates from %g to %g, not (%s, %s)", what,
                             -kMaxMagnitude, kMaxMagnitude, Shown(v.x).c_str(),
                             Shown(v.y).c_str()));
  }
  return v;
}

const char* PolygonFault(const b2Vec2* points, int count) {
  if (count < 3 || count > b2_maxPolygonVertices) return "a polygon needs 3 to 8 vertices";
  static const std::string kVertexRange = Format(
      "vertex coordinates must be numbers from %g to %g", -kMaxMagnitude, kMaxMagnitude);
  for (int i = 0; i < count; ++i) {
    if (!Within(points[i].x, kMaxMagnitude) || !Within(points[i].y, kMaxMagnitude))
      return kVertexRange.c_str();
  }

  // Set welds vertices closer than half the linear slop.
  b2Vec2 ps[b2_maxPolygonVertices];
  int32 n = 0;
  for (int32 i = 0; i < count; ++i) {
    b2Vec2 v = points[i];
    bool unique = true;
    for (int32 j = 0; j < n; ++j) {
      if (b2DistanceSquared(v, ps[j]) < ((0.5f * b2_linearSlop) * (0.5f * b2_linearSlop))) {
        unique = false;
        break;
      }
    }
    if (unique) ps[n++] = v;
  }
  if (n < 3) return "the polygon has fewer than 3 distinct vertices";

  // Then gift-wraps them from the right-most point; a hull that does not
  // close within the vertex limit is an assertion.
  int32 i0 = 0;
  float x0 = ps[0].x;
  for (int32 i = 1; i < n; ++i) {
    float x = ps[i].x;
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int32 hull[b2_maxPolygonVertices];
  int32 m = 0;
  int32 ih = i0;
  for (;;) {
    if (m >= b2_maxPolygonVertices) return "the polygon's vertices form no convex hull";
    hull[m] = ih;
    int32 ie = 0;
    for (int32 j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      b2Vec2 r = ps[ie] - ps[hull[m]];
      b2Vec2 v = ps[j] - ps[hull[m]];
      float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) return "the polygon's vertices are collinear";

  b2Vec2 vs[b2_maxPolygonVertices];
  for (int32 i = 0; i < m; ++i) vs[i] = ps[hull[i]];
  for (int32 i = 0; i < m; ++i) {
    b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon))
      return "two of the polygon's vertices are too close";
  }
  if (!(CentroidArea(vs, m) > b2_epsilon)) return "the polygon's area is too small";
  return nullptr;
}

const char* MassFault(const b2Body& body, const b2Shape* added, float density,
                      const b2Fixture* removed) {
  // Static and kinematic bodies have no mass to compute.
  if (body.GetType() != b2_dynamicBody) return nullptr;

  float mass = 0.0f, inertia = 0.0f;
  b2Vec2 center = b2Vec2_zero;
  auto accumulate = [&](const b2Shape& shape, float d) -> const char* {
    if (d == 0.0f) return nullptr;
    if (shape.GetType() == b2Shape::e_polygon &&
        !(MassArea(static_cast<const b2PolygonShape&>(shape)) > b2_epsilon))
      return "a polygon with a density needs a larger area";
    b2MassData data;
    shape.ComputeMass(&data, d);
    mass += data.mass;
    center += data.mass * data.center;
    inertia += data.I;
    return nullptr;
  };
  // A new fixture goes to the head of the body's list.
  if (added) {
    if (const char* fault = accumulate(*added, density)) return fault;
  }
  for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) {
    if (f == removed) continue;
    if (const char* fault = accumulate(*f->GetShape(), f->GetDensity())) return fault;
  }
  if (!std::isfinite(mass) || !std::isfinite(inertia)) return "the body's mass would overflow";

  if (mass > 0.0f) {
    const float inverse = 1.0f / mass;
    if (!std::isfinite(inverse)) return "the body's mass would be too small";
    center *= inverse;
  }
  if (inertia > 0.0f && !body.IsFixedRotation()) {
    const float about_origin = inertia;
    inertia -= mass * b2Dot(center, center);
    if (!(inertia > kInertiaMargin * about_origin) || !std::isfinite(1.0f / inertia))
      return "the body's fixtures lie too far from its origin for their size";
  }
  return nullptr;
}
