/*
 * Records glyph geometry as interleaved floats (tu, tv, x, y, z) and replays it through OpenGL.
 * Callers bracket each primitive with Begin and End, and the vertices go into one array, shifted
 * right by pen_x_. Begin opens a new run only when the mode or texture differs from the last, so
 * each run lists the vertex ranges drawn with one binding. Frozen copies swap texture pointers for
 * GL names and the vertices for a kept vertex array. Draw uses that array, else client arrays,
 * else immediate mode, while ImmediateGlyphSink sends the same calls straight to GL.
 */
#include "Wexel/text/TextMesh.h"

#include <GL/glew.h>

#include "Wexel/OpenGl.h"

namespace {

constexpr int kFloatsPerVertex = 5;

// Independent primitives: two ranges back to back draw as one.
bool IsSeparable(unsigned mode) {
  return mode == GL_QUADS || mode == GL_TRIANGLES || mode == GL_LINES || mode == GL_POINTS;
}

}  // namespace

// ---- ImmediateGlyphSink ----

void ImmediateGlyphSink::SetTexture(const WexelTexture* texture) {
  if (texture) GlBindTexture(texture);
}

void ImmediateGlyphSink::Begin(unsigned mode) { glBegin(mode); }

void ImmediateGlyphSink::Vertex(float x, float y, float z) { glVertex3f(x, y, z); }

void ImmediateGlyphSink::TexVertex(float tu, float tv, float x, float y, float z) {
  glTexCoord2f(tu, tv);
  glVertex3f(x, y, z);
}

void ImmediateGlyphSink::End() { glEnd(); }

// ---- TextMesh ----

void TextMesh::Clear() {
  vertices_.clear();
  runs_.clear();
  texture_ = nullptr;
  pen_x_ = 0;
  begun_at_ = 0;
  has_depth_ = false;
}

void TextMesh::Begin(unsigned mode) {
  begun_at_ = static_cast<int>(vertices_.size() / kFloatsPerVertex);
  if (runs_.empty() || runs_.back().mode != mode || runs_.back().texture != texture_) {
    runs_.push_back(Run{texture_, 0, mode, {}, {}});
  }
}

void TextMesh::Vertex(float x, float y, float z) { TexVertex(0, 0, x, y, z); }

void TextMesh::TexVertex(float tu, float tv, float x, float y, float z) {
  // pen_x_ 12 and x 3 store 15.
  vertices_.insert(vertices_.end(), {tu, tv, x + pen_x_, y, z});
  if (z != 0) has_depth_ = true;
}

void TextMesh::End() {
  int count = static_cast<int>(vertices_.size() / kFloatsPerVertex) - begun_at_;
  // An empty Begin/End pair adds no range.
  if (count == 0) return;
  Run& run = runs_.back();
  // Quads at vertices 0-3 and then 4-7 merge into first 0, count 8; strips and fans keep separate
  // ranges, since merging them would join their shapes.
  bool joins = IsSeparable(run.mode) && !run.first.empty() &&
               run.first.back() + run.count.back() == begun_at_;
  if (joins) {
    run.count.back() += count;
  } else {
    run.first.push_back(begun_at_);
    run.count.push_back(count);
  }
}

void TextMesh::BindPage(const Run& run, int filter, const Run** bound) {
  // A run with neither a texture nor a name leaves whatever is bound in place.
  if (!run.texture && run.name == 0) return;
  // bound points into runs_, so consecutive runs on the same page bind it only once.
  if (*bound && (*bound)->texture == run.texture && (*bound)->name == run.name) return;
  if (run.texture) {
    GlBindTexture(run.texture);
  } else {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, run.name);
  }
  // A filter of 0 keeps the texture's own filter.
  if (filter != 0) GlSetBoundTextureFilter(filter);
  *bound = &run;
}

TextMesh TextMesh::Frozen() const {
  TextMesh frozen = *this;
  for (Run& run : frozen.runs_) {
    if (run.texture) run.name = GlPreparedTexture(run.texture);
    run.texture = nullptr;
  }
  frozen.texture_ = nullptr;
  // When GlKeepVertices returns 0 the copy has no kept_ and Draw falls back to client arrays;
  // copies share kept_, and the last one to go drops the vertices.
  if (const unsigned kept = vertices_.empty() ? 0 : GlKeepVertices(vertices_)) {
    frozen.kept_ = std::shared_ptr<const unsigned>(new unsigned(kept), [](const unsigned* name) {
      GlDropVertices(*name);
      delete name;
    });
  }
  return frozen;
}

void TextMesh::Draw(int filter) const {
  if (vertices_.empty()) return;
  if (kept_) {
    glBindVertexArray(*kept_);
    DrawRuns(filter);
    glBindVertexArray(0);
    GlDeleteDroppedVertices();
    return;
  }
  // Scripts keep their own client arrays across frames: everything set here
  // goes back as it was. Where the client attribute stack is full nothing
  // could be restored, and the vertices go one by one instead.
  static const GLint max_depth = [] {
    GLint depth = 0;
    glGetIntegerv(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    return depth;
  }();
  GLint depth = 0;
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
  if (depth >= max_depth) {
    DrawImmediate(filter);
    return;
  }
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // Any array left on would be read for every vertex, also while a list is
  // compiled, whatever table (or none) stands behind it.
  GlDisableClientArrays();
  // A stride of 0 means five tightly packed floats per vertex, texture coordinates first, matching
  // the order TexVertex stores them in.
  glInterleavedArrays(GL_T2F_V3F, 0, vertices_.data());
  DrawRuns(filter);
  glPopClientAttrib();
}

void TextMesh::DrawRuns(int filter) const {
  const Run* bound = nullptr;
  for (const Run& run : runs_) {
    BindPage(run, filter, &bound);
    // glMultiDrawArrays is a loaded entry point that may be absent; a single range needs only
    // glDrawArrays.
    if (run.first.size() > 1 && glMultiDrawArrays) {
      glMultiDrawArrays(run.mode, run.first.data(), run.count.data(),
                        static_cast<GLsizei>(run.first.size()));
    } else {
      for (size_t i = 0; i < run.first.size(); ++i) glDrawArrays(run.mode, run.first[i], run.count[i]);
    }
  }
}

void TextMesh::DrawImmediate(int filter) const {
  const Run* bound = nullptr;
  for (const Run& run : runs_) {
    BindPage(run, filter, &bound);
    for (size_t i = 0; i < run.first.size(); ++i) {
      glBegin(run.mode);
      // first is a vertex index, so vertex 8 starts at float 40.
      const float* v = &vertices_[size_t(run.first[i]) * kFloatsPerVertex];
      for (int k = 0; k < run.count[i]; ++k, v += kFloatsPerVertex) {
        glTexCoord2f(v[0], v[1]);
        glVertex3f(v[2], v[3], v[4]);
      }
      glEnd();
    }
  }
}
