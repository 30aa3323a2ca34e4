// The geometry of a line of text, gathered once from its font so that it is
// drawn in one call instead of one per glyph.
#pragma once

#include <memory>
#include <vector>

class WexelTexture;

// Where a font puts the primitives of a glyph or of an underline: straight
// into GL, or into a TextMesh.
class GlyphSink {
 public:
  // The atlas page the textured primitives that follow sample; never called
  // between Begin and End.
  virtual void SetTexture(const WexelTexture* texture) = 0;
  // mode is a GL primitive type (GL_QUADS, GL_QUAD_STRIP, ...).
  virtual void Begin(unsigned mode) = 0;
  virtual void Vertex(float x, float y, float z) = 0;
  virtual void TexVertex(float tu, float tv, float x, float y, float z) = 0;
  virtual void End() = 0;

 protected:
  ~GlyphSink() = default;
};

// glBegin, glVertex and glEnd as they come.
class ImmediateGlyphSink final : public GlyphSink {
 public:
  void SetTexture(const WexelTexture* texture) override;
  void Begin(unsigned mode) override;
  void Vertex(float x, float y, float z) override;
  void TexVertex(float tu, float tv, float x, float y, float z) override;
  void End() override;
};

// The primitives kept in one client-side vertex array, in the order they
// came, with the pen offset added to every x.
class TextMesh final : public GlyphSink {
 public:
  void Clear();
  bool IsEmpty() const { return vertices_.empty(); }
  // Whether any vertex lies off the z = 0 plane (a layer of the text).
  bool HasDepth() const { return has_depth_; }
  // The primitives that follow are moved right by pen_x.
  void SetPenX(float pen_x) { pen_x_ = pen_x; }

  void SetTexture(const WexelTexture* texture) override { texture_ = texture; }
  void Begin(unsigned mode) override;
  void Vertex(float x, float y, float z) override;
  void TexVertex(float tu, float tv, float x, float y, float z) override;
  void End() override;

  // One draw per run of primitives of one kind and page, reading no array
  // but its own; each page is bound with the given filter as its runs come.
  // The client vertex-array state (pointers, enabled arrays, the array
  // buffer) is left as found.
  void Draw(int filter) const;

  // A copy that binds its pages by their OpenGL names, uploaded now, for a
  // display list that draws it after the pages may be gone (binding a name
  // deleted since, as a list compiled by OpenGL would). Its vertices go to
  // the driver where it takes them, drawn from there each time.
  TextMesh Frozen() const;

 private:
  void DrawImmediate(int filter) const;
  void DrawRuns(int filter) const;

  // Consecutive primitives of one mode, drawn with one multi-draw.
  struct Run {
    const WexelTexture* texture;  // null: untextured, or the page named below
    unsigned name;                // the page's OpenGL name in a frozen copy
    unsigned mode;
    std::vector<int> first;
    std::vector<int> count;
  };

  // Binds a run's page when it differs from the last one bound.
  static void BindPage(const Run& run, int filter, const Run** bound);

  std::vector<float> vertices_;  // tu, tv, x, y, z per vertex
  std::vector<Run> runs_;
  const WexelTexture* texture_ = nullptr;
  float pen_x_ = 0;
  int begun_at_ = 0;
  bool has_depth_ = false;
  // A frozen copy's vertices kept by the driver (a vertex array object).
  std::shared_ptr<const unsigned> kept_;
};
