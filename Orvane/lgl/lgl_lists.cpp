#include "Orvane/lgl/lgl_lists.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Orvane/lgl/lgl.h"
#include "Orvane/lgl/lgl_arrays.h"
#include "Orvane/lgl/lgl_driver.h"
#include "Orvane/lgl/lgl_frame.h"
#include "Orvane/lgl/lgl_pixels.h"

namespace lgl {

namespace {

// A vertex call or a Begin or End of a list, as recorded.
struct Event {
  enum Kind : uint8_t { kBegin, kEnd, kAttribute, kCall } kind;
  Attribute attribute;
  GLuint slot;  // the mode of kBegin, the index in Block::calls of kCall
  std::array<GLfloat, 4> value;
};

bool MakesVertex(const Event& event, bool inside) {
  return event.kind == Event::kAttribute &&
         (event.attribute == Attribute::kVertex ||
          (event.attribute == Attribute::kGeneric && event.slot == 0 && inside));
}

constexpr GLuint kGenericSlots = 16;

// The floats an attribute takes in a vertex drawn from arrays.
GLint Components(Attribute attribute) {
  switch (attribute) {
    case Attribute::kSecondaryColor:
    case Attribute::kNormal:
      return 3;
    case Attribute::kFogCoord:
      return 1;
    default:
      return 4;
  }
}

// Sets the current value of an attribute (or makes the vertex) as the
// event's call did.
void Apply(const Event& e) {
  const GLfloat* v = e.value.data();
  switch (e.attribute) {
    case Attribute::kVertex:
      glVertex4f(v[0], v[1], v[2], v[3]);
      break;
    case Attribute::kColor:
      glColor4f(v[0], v[1], v[2], v[3]);
      break;
    case Attribute::kSecondaryColor:
      glSecondaryColor3f(v[0], v[1], v[2]);
      break;
    case Attribute::kNormal:
      glNormal3f(v[0], v[1], v[2]);
      break;
    case Attribute::kTexCoord:
      if (e.slot == 0) {
        glTexCoord4f(v[0], v[1], v[2], v[3]);
      } else {
        glMultiTexCoord4f(GL_TEXTURE0 + e.slot, v[0], v[1], v[2], v[3]);
      }
      break;
    case Attribute::kFogCoord:
      glFogCoordf(v[0]);
      break;
    case Attribute::kGeneric:
      glVertexAttrib4f(e.slot, v[0], v[1], v[2], v[3]);
      break;
    case Attribute::kEdgeFlag:
      glEdgeFlag(v[0] != 0 ? GL_TRUE : GL_FALSE);
      break;
    case Attribute::kIndex:
      glIndexf(v[0]);
      break;
  }
}

// Independent primitives: two whole ones back to back draw as one.
bool IsSeparable(GLenum mode) {
  return mode == GL_POINTS || mode == GL_LINES || mode == GL_TRIANGLES || mode == GL_QUADS;
}

bool IsWhole(GLenum mode, GLsizei count) {
  const GLsizei step = mode == GL_LINES ? 2 : mode == GL_TRIANGLES ? 3 : mode == GL_QUADS ? 4 : 1;
  return count % step == 0;
}

// A run of vertex calls with the Begins and Ends among them: drawn from
// arrays made when it was recorded where it holds whole Begin-End pairs and
// nothing else (the common list: as cheap as the driver's own), and made
// call by call otherwise (a list to be called inside a Begin, an evaluator,
// an attribute first given after the run's first vertex).
struct Block {
  std::vector<Event> events;
  std::vector<std::function<void()>> calls;
  bool starts_inside = false;  // inside a Begin of the list's
  bool has_vertex = false;
  std::vector<std::pair<Attribute, GLuint>> given;  // attributes the events set

  bool from_arrays = false;
  std::vector<GLfloat> vertices;
  GLsizei stride = 0;  // floats a vertex: the position, then each array's
  struct Array {
    Attribute attribute;
    GLuint slot;
    GLint offset;
  };
  std::vector<Array> arrays;
  struct Run {
    GLenum mode;
    std::vector<GLint> first;
    std::vector<GLsizei> count;
  };
  std::vector<Run> runs;
  std::vector<Event> after;  // the current attributes it leaves
  // Where the driver has them: a vertex array object of gl's own holding a
  // buffer of the vertices that has no name, so that no call can change it.
  GLuint vao = 0;

  bool Gives(Attribute attribute, GLuint slot) const {
    return std::find(given.begin(), given.end(), std::make_pair(attribute, slot)) != given.end();
  }
};

// Whether a block can be drawn from arrays, and the attributes it draws
// from them, each set before the first vertex.
bool Drawable(const Block& block, std::vector<std::pair<Attribute, GLuint>>* per_vertex) {
  if (block.starts_inside || !block.calls.empty()) return false;
  bool inside = false, vertex_seen = false;
  for (const Event& e : block.events) {
    switch (e.kind) {
      case Event::kBegin:
        if (inside || e.slot > GL_POLYGON) return false;
        inside = true;
        break;
      case Event::kEnd:
        if (!inside) return false;
        inside = false;
        break;
      case Event::kCall:
        return false;
      case Event::kAttribute:
        if (MakesVertex(e, inside)) {
          if (!inside) return false;
          vertex_seen = true;
          break;
        }
        if (e.attribute == Attribute::kEdgeFlag || e.attribute == Attribute::kIndex ||
            e.attribute == Attribute::kVertex ||
            (e.attribute == Attribute::kGeneric && (e.slot == 0 || e.slot >= kGenericSlots))) {
          return false;
        }
        const auto key = std::make_pair(e.attribute, e.slot);
        if (std::find(per_vertex->begin(), per_vertex->end(), key) == per_vertex->end()) {
          if (vertex_seen) return false;  // its value for the vertices before is the caller's
          per_vertex->push_back(key);
        }
        break;
    }
  }
  return !inside;
}

// Lays a drawable block out as arrays: the vertices, the draws, and the
// current attributes after it.
void Lay(Block* block, const std::vector<std::pair<Attribute, GLuint>>& per_vertex) {
  block->from_arrays = true;
  block->stride = 4;
  for (const auto& [attribute, slot] : per_vertex) {
    block->arrays.push_back({attribute, slot, block->stride});
    block->stride += Components(attribute);
  }
  std::vector<Event> current;  // the last value of each array's attribute
  GLenum mode = GL_POINTS;
  GLint start = 0, vertices = 0;
  for (const Event& e : block->events) {
    if (e.kind == Event::kBegin) {
      mode = e.slot;
      start = vertices;
    } else if (e.kind == Event::kEnd) {
      const GLsizei count = vertices - start;
      if (count == 0) continue;
      std::vector<Block::Run>& runs = block->runs;
      if (runs.empty() || runs.back().mode != mode) runs.push_back({mode, {}, {}});
      Block::Run& run = runs.back();
      if (IsSeparable(mode) && !run.first.empty() && run.first.back() + run.count.back() == start &&
          IsWhole(mode, run.count.back()) && IsWhole(mode, count)) {
        run.count.back() += count;
      } else {
        run.first.push_back(start);
        run.count.push_back(count);
      }
    } else if (MakesVertex(e, true)) {
      block->vertices.insert(block->vertices.end(), e.value.begin(), e.value.end());
      for (const Block::Array& array : block->arrays) {
        auto it = std::find_if(current.begin(), current.end(), [&array](const Event& c) {
          return c.attribute == array.attribute && c.slot == array.slot;
        });
        block->vertices.insert(block->vertices.end(), it->value.begin(),
                               it->value.begin() + Components(array.attribute));
      }
      ++vertices;
    } else {
      auto it = std::find_if(current.begin(), current.end(), [&e](const Event& c) {
        return c.attribute == e.attribute && c.slot == e.slot;
      });
      if (it == current.end()) {
        current.push_back(e);
      } else {
        *it = e;
      }
    }
  }
  block->after = std::move(current);
}

struct ListCall {
  GLuint name;
};

using Item = std::variant<std::function<void()>, std::unique_ptr<Block>, ListCall>;

constexpr int64_t kVertexStep = -1, kBeginStep = -2, kEndStep = -3;

// What running a list does about Begin, from inside a Begin or out.
struct Effect {
  bool vertex_outside;  // it gives a vertex outside Begin
  bool inside_after;
};

// A list's effect as found, and where it holds: at any depth that leaves
// room for the calls followed below it (`span` levels), or, where calls
// went unfollowed at the nesting bound (`cut`), at the depth found alone.
// For a list that calls lists, only while no list changes.
struct KnownEffect {
  Effect effect;
  int span;
  bool cut;
  uint64_t changes;
};

struct List {
  std::vector<Item> items;
  // What it does about Begin, in order: kVertexStep, kBeginStep, kEndStep,
  // or the name of a list it calls (runs of vertices as one).
  std::vector<int64_t> steps;
  std::vector<GLuint> calls;  // the lists it calls, in order
  // Its effect by whether it starts inside and whether a Begin enters; and
  // those cut, by depth, made for the lists that reach that deep.
  mutable std::optional<KnownEffect> effects[2][2];
  mutable std::unique_ptr<std::array<std::optional<KnownEffect>, kMaxListNesting + 1>> cut[2][2];
};

// The list being recorded.
struct Recorder {
  GLuint name = 0;
  List list;
  std::unique_ptr<Block> block;  // the vertex calls since the last other call
  bool begun = false;            // a Begin of the list's is open
  BeginSite opened;              // the gl.NewList that started it
};

struct Lists {
  // Every list the script made, by name; an empty one for a name made and
  // not compiled. The engine's own lists are unknown, and count as no list.
  std::unordered_map<GLuint, List> lists;
  std::optional<Recorder> recorder;
  // The vertex array objects of lists gone, and what their calls keep (the
  // engine's pictures and text), to let go of where OpenGL takes deletes
  // (outside Begin).
  std::vector<GLuint> dead_vaos;
  std::vector<std::vector<Item>> dead_items;
  // Counts the changes of lists: made, compiled or deleted.
  uint64_t changes = 0;
  // The steps CallList's checks walked, all told.
  uint64_t steps_walked = 0;
};

Lists& State() {
  static Lists lists;
  return lists;
}

// Keeps the OpenGL objects of a list that goes for deletion.
void Bury(List&& list) {
  Lists& lists = State();
  for (const Item& item : list.items) {
    const auto* block = std::get_if<std::unique_ptr<Block>>(&item);
    if (block && (*block)->vao != 0) lists.dead_vaos.push_back((*block)->vao);
  }
  if (!list.items.empty()) lists.dead_items.push_back(std::move(list.items));
}

void DeleteBuried() {
  Lists& lists = State();
  if ((lists.dead_vaos.empty() && lists.dead_items.empty()) || !OpenGlAnswers()) return;
  if (!lists.dead_vaos.empty()) {
    glDeleteVertexArrays(GLsizei(lists.dead_vaos.size()), lists.dead_vaos.data());
    lists.dead_vaos.clear();
  }
  std::vector<std::vector<Item>> items;
  items.swap(lists.dead_items);
}

void Step(int64_t step) {
  std::vector<int64_t>& steps = State().recorder->list.steps;
  if (step == kVertexStep && !steps.empty() && steps.back() == kVertexStep) return;
  steps.push_back(step);
}

// Ends the block being gathered, and lays it out.
void CloseBlock() {
  Recorder& recorder = *State().recorder;
  if (!recorder.block) return;
  std::vector<std::pair<Attribute, GLuint>> per_vertex;
  if (Drawable(*recorder.block, &per_vertex)) Lay(recorder.block.get(), per_vertex);
  recorder.list.items.emplace_back(std::move(recorder.block));
}

Block& OpenBlock() {
  Recorder& recorder = *State().recorder;
  if (!recorder.block) {
    recorder.block = std::make_unique<Block>();
    recorder.block->starts_inside = recorder.begun;
  }
  return *recorder.block;
}

// While a list runs, calls go to OpenGL, not into the list being recorded
// (as OpenGL runs a CallList compiled and run at once).
class Running {
 public:
  Running() : saved_(detail::RecordingNow()) { detail::RecordingNow() = {}; }
  ~Running() { detail::RecordingNow() = saved_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  detail::Recording saved_;
};

// A Begin and End the list makes, followed by gl as the script's are.
void RunBegin(GLenum mode) {
  BeforeBegin();
  glBegin(mode);
  AfterBegin(mode);
}

void RunEnd() {
  glEnd();
  AfterEnd();
}

// Makes a block call by call. A Begin OpenGL refuses leaves its vertices out,
// as a list gl refuses to run where they would come outside a Begin.
void RunEvents(const Block& block) {
  bool inside = BelievedInsideBegin();
  for (const Event& e : block.events) {
    switch (e.kind) {
      case Event::kBegin:
        RunBegin(e.slot);
        inside = BelievedInsideBegin();
        break;
      case Event::kEnd:
        RunEnd();
        inside = false;
        break;
      case Event::kCall:
        if (inside) block.calls[e.slot]();
        break;
      case Event::kAttribute:
        if (inside || !MakesVertex(e, inside)) Apply(e);
        break;
    }
  }
}

// Points OpenGL's array of an attribute at its place in the block's
// vertices, which start at `base`: an address, or an offset into the array
// buffer bound.
void Point(const Block& block, const Block::Array& array, uintptr_t base) {
  const GLsizei stride = block.stride * GLsizei(sizeof(GLfloat));
  const void* at = reinterpret_cast<const void*>(base + sizeof(GLfloat) * size_t(array.offset));
  switch (array.attribute) {
    case Attribute::kVertex:
      glVertexPointer(4, GL_FLOAT, stride, at);
      glEnableClientState(GL_VERTEX_ARRAY);
      break;
    case Attribute::kColor:
      glColorPointer(4, GL_FLOAT, stride, at);
      glEnableClientState(GL_COLOR_ARRAY);
      break;
    case Attribute::kSecondaryColor:
      glSecondaryColorPointer(3, GL_FLOAT, stride, at);
      glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
      break;
    case Attribute::kNormal:
      glNormalPointer(GL_FLOAT, stride, at);
      glEnableClientState(GL_NORMAL_ARRAY);
      break;
    case Attribute::kTexCoord:
      glClientActiveTexture(GL_TEXTURE0 + array.slot);
      glTexCoordPointer(4, GL_FLOAT, stride, at);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      break;
    case Attribute::kFogCoord:
      glFogCoordPointer(GL_FLOAT, stride, at);
      glEnableClientState(GL_FOG_COORD_ARRAY);
      break;
    case Attribute::kGeneric:
      glVertexAttribPointer(array.slot, 4, GL_FLOAT, GL_FALSE, stride, at);
      glEnableVertexAttribArray(array.slot);
      break;
    default:
      break;
  }
}

void PointAll(const Block& block, uintptr_t base) {
  Point(block, {Attribute::kVertex, 0, 0}, base);
  for (const Block::Array& array : block.arrays) Point(block, array, base);
}

void Draw(const Block& block) {
  for (const Block::Run& run : block.runs) {
    if (run.first.size() == 1) {
      glDrawArrays(run.mode, run.first[0], run.count[0]);
    } else {
      glMultiDrawArrays(run.mode, run.first.data(), run.count.data(), GLsizei(run.first.size()));
    }
  }
}

// How deep the client attribute stack goes, and how many arrays a draw
// could read, as the context says once.
struct ClientLimits {
  GLint stack = 0, coord_units = 1, attributes = 0;
};

const ClientLimits& Limits() {
  static const ClientLimits limits = [] {
    ClientLimits l;
    glGetIntegerv(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, &l.stack);
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &l.coord_units);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &l.attributes);
    return l;
  }();
  return limits;
}

// Every array the script may have on, off: a draw would read it.
void NoClientArrays(const ClientLimits& limits) {
  constexpr GLenum kArrays[] = {GL_NORMAL_ARRAY,    GL_COLOR_ARRAY,     GL_INDEX_ARRAY,
                                GL_EDGE_FLAG_ARRAY, GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY};
  for (GLenum array : kArrays) glDisableClientState(array);
  for (GLint unit = 0; unit < limits.coord_units; ++unit) {
    glClientActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  for (GLint i = 0; i < limits.attributes; ++i) glDisableVertexAttribArray(GLuint(i));
}

bool HasArrayEntries() {
  return glMultiDrawArrays && glSecondaryColorPointer && glFogCoordPointer &&
         glClientActiveTexture && glVertexAttribPointer;
}

// Puts a block's vertices into a buffer and a vertex array object of gl's
// own pointing into it, and lets go of the buffer's name: the vertex array
// object keeps the buffer, and no call of the script's can reach it. The
// block's own copy goes. False where the driver lacks vertex array objects.
bool Store(Block* block) {
  if (!glGenVertexArrays || !glGenBuffers || !HasArrayEntries()) return false;
  GLint bound = 0, client_unit = GL_TEXTURE0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client_unit);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(block->vertices.size() * sizeof(GLfloat)),
               block->vertices.data(), GL_STATIC_DRAW);
  glGenVertexArrays(1, &block->vao);
  glBindVertexArray(block->vao);
  PointAll(*block, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound));
  glDeleteBuffers(1, &buffer);
  glClientActiveTexture(GLenum(client_unit));
  block->vertices = {};
  return true;
}

// Draws a block's runs from its arrays in memory, the script's client
// arrays saved on the client attribute stack around them. False where the
// stack is full or the driver lacks an entry point.
bool DrawFromMemory(const Block& block) {
  if (!HasArrayEntries()) return false;
  const ClientLimits& limits = Limits();
  GLint depth = 0, client_unit = GL_TEXTURE0;
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
  if (depth >= limits.stack) return false;
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client_unit);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glBindBuffer(GL_ARRAY_BUFFER, 0);  // pointers into memory, not offsets
  NoClientArrays(limits);
  PointAll(block, reinterpret_cast<uintptr_t>(block.vertices.data()));
  Draw(block);
  glPopClientAttrib();
  glClientActiveTexture(GLenum(client_unit));
  return true;
}

// Draws a block's runs from its arrays, leaving the script's client arrays
// as they are. False where it cannot: the block is then made call by call.
bool DrawRuns(Block* block) {
  if (block->vao == 0 && !Store(block)) return DrawFromMemory(*block);
  glBindVertexArray(block->vao);
  Draw(*block);
  glBindVertexArray(0);
  return true;
}

void RunBlock(Block* block) {
  // Inside a Begin the list's own Begins are OpenGL's errors, made as calls.
  if (!block->from_arrays || !SurelyOutsideBegin() ||
      (!block->runs.empty() && !DrawRuns(block))) {
    RunEvents(*block);
    return;
  }
  for (const Event& e : block->after) Apply(e);
}

void RunList(const List& list, int depth) {
  for (const Item& item : list.items) {
    if (const auto* call = std::get_if<std::function<void()>>(&item)) {
      (*call)();
    } else if (const auto* block = std::get_if<std::unique_ptr<Block>>(&item)) {
      RunBlock(block->get());
    } else if (depth < kMaxListNesting) {
      const Lists& lists = State();
      auto it = lists.lists.find(std::get<ListCall>(item).name);
      if (it != lists.lists.end()) RunList(it->second, depth + 1);
    }
  }
}

// Whether running list `name` stays within kMaxListCalls, counting each
// nested call, as deep as OpenGL runs them.
bool RunsWithinBound(const Lists& lists, GLuint name) {
  int64_t left = kMaxListCalls;
  auto within = [&](auto& self, GLuint list, int depth) -> bool {
    if (--left < 0) return false;
    auto it = lists.lists.find(list);
    if (it == lists.lists.end() || depth >= kMaxListNesting) return true;
    for (GLuint next : it->second.calls) {
      if (!self(self, next, depth + 1)) return false;
    }
    return true;
  };
  return within(within, name, 1);
}

// What list `name` does about Begin run now at `depth`, followed as the
// lists run, from inside a Begin or out; `enters` is whether a Begin run now
// enters. Each list's steps are walked once for all the paths that reach it.
KnownEffect EffectOf(Lists& lists, GLuint name, bool inside, bool enters, int depth) {
  auto it = lists.lists.find(name);
  if (it == lists.lists.end()) return {{false, inside}, 0, false, 0};
  const List& list = it->second;
  const auto holds = [&](const std::optional<KnownEffect>& known) {
    return known && (list.calls.empty() || known->changes == lists.changes);
  };
  std::optional<KnownEffect>& known = list.effects[inside][enters];
  if (holds(known) && depth + known->span <= kMaxListNesting) return *known;
  auto& cut = list.cut[inside][enters];
  if (cut && holds((*cut)[depth])) return *(*cut)[depth];
  KnownEffect found{{false, inside}, 0, false, lists.changes};
  for (int64_t step : list.steps) {
    ++lists.steps_walked;
    if (step == kVertexStep) {
      if (!inside) {
        found.effect = {true, inside};
        break;
      }
    } else if (step == kBeginStep) {
      inside = inside || enters;
    } else if (step == kEndStep) {
      inside = false;
    } else if (depth < kMaxListNesting) {
      const KnownEffect called = EffectOf(lists, GLuint(step), inside, enters, depth + 1);
      found.span = std::max(found.span, called.span + 1);
      found.cut = found.cut || called.cut;
      if (called.effect.vertex_outside) {
        found.effect = called.effect;
        break;
      }
      inside = called.effect.inside_after;
    } else {
      found.cut = true;
    }
  }
  if (!found.effect.vertex_outside) found.effect.inside_after = inside;
  if (!found.cut) {
    known = found;
  } else {
    if (!cut) cut = std::make_unique<std::array<std::optional<KnownEffect>, kMaxListNesting + 1>>();
    (*cut)[depth] = found;
  }
  return found;
}

// Whether list `name`, run now, gives a vertex outside Begin, which OpenGL
// leaves undefined: Mesa keeps such a vertex unmarked, and drawing it in a
// later flush after a change of the framebuffer read (an incomplete one)
// waits for ever.
bool GivesVertexOutsideBegin(Lists& lists, GLuint name, bool inside, bool enters) {
  return EffectOf(lists, name, inside, enters, 1).effect.vertex_outside;
}

void RecordListCall(GLuint name) {
  CloseBlock();
  Recorder& recorder = *State().recorder;
  recorder.list.items.emplace_back(ListCall{name});
  recorder.list.calls.push_back(name);
  Step(name);
}

// The recorded list becomes list `name`, over what it was.
void EndRecording() {
  Lists& lists = State();
  CloseBlock();
  Recorder& recorder = *lists.recorder;
  List& list = lists.lists[recorder.name];
  Bury(std::move(list));
  list = std::move(recorder.list);
  ++lists.changes;
  lists.recorder.reset();
  detail::RecordingNow() = {};
}

// Drops the known names from first to last, and gives them.
std::vector<GLuint> Forget(GLuint first, GLuint last) {
  auto& lists = State().lists;
  std::vector<GLuint> names;
  auto drop = [&](auto it) {
    ++State().changes;
    names.push_back(it->first);
    Bury(std::move(it->second));
    return lists.erase(it);
  };
  if (uint64_t(last) - first < lists.size()) {
    for (uint64_t name = first; name <= last; ++name) {
      auto it = lists.find(GLuint(name));
      if (it != lists.end()) drop(it);
    }
    return names;
  }
  for (auto it = lists.begin(); it != lists.end();) {
    it = it->first < first || it->first > last ? std::next(it) : drop(it);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void RaiseError(GLenum error) {
  // Inside a Begin that runs the question itself records INVALID_OPERATION,
  // the error of every call refused there.
  if (!OpenGlAnswers()) return;
  switch (error) {
    case GL_INVALID_ENUM:
      glEnable(GL_NONE);
      break;
    case GL_INVALID_VALUE:
      glLineWidth(-1.0f);
      break;
    default:
      glEnd();  // outside Begin
      break;
  }
}

bool RecordedBeginOpen() {
  const Lists& lists = State();
  return ListRecording() && lists.recorder->begun;
}

void RecordCall(std::function<void()> run) {
  Recorder& recorder = *State().recorder;
  if (recorder.begun) {
    RecordError(GL_INVALID_OPERATION);
    return;
  }
  CloseBlock();
  recorder.list.items.emplace_back(std::move(run));
}

void RecordUnpacked(std::function<void()> run) {
  RecordCall([unpack = CurrentUnpack(), run = std::move(run)] {
    const UnpackAs as(unpack);
    run();
  });
}

void RecordError(GLenum error) {
  CloseBlock();
  State().recorder->list.items.emplace_back([error] { RaiseError(error); });
}

bool RefusedInsideRecordedBegin() {
  if (!RecordedBeginOpen()) return false;
  RecordError(GL_INVALID_OPERATION);
  RaiseError(GL_INVALID_OPERATION);
  return true;
}

void RecordAttribute(Attribute attribute, GLuint slot, GLfloat x, GLfloat y, GLfloat z,
                     GLfloat w) {
  Recorder& recorder = *State().recorder;
  const Event event{Event::kAttribute, attribute, slot, {x, y, z, w}};
  const bool vertex = MakesVertex(event, recorder.begun);
  // An attribute new to a block that has drawn, given between primitives,
  // starts a block of its own, so that both draw from arrays.
  if (!vertex && !recorder.begun && recorder.block && recorder.block->has_vertex &&
      !recorder.block->Gives(attribute, slot)) {
    CloseBlock();
  }
  Block& block = OpenBlock();
  block.events.push_back(event);
  if (vertex || (attribute == Attribute::kGeneric && slot == 0)) {
    // Attribute 0 outside a Begin of the list's is a vertex where the list
    // runs inside one.
    block.has_vertex = true;
    Step(kVertexStep);
  } else if (!block.Gives(attribute, slot)) {
    block.given.emplace_back(attribute, slot);
  }
}

void RecordVertexCall(std::function<void()> run) {
  Block& block = OpenBlock();
  block.events.push_back({Event::kCall, Attribute::kVertex, GLuint(block.calls.size()), {}});
  block.calls.push_back(std::move(run));
  block.has_vertex = true;
  Step(kVertexStep);
}

void RecordBegin(GLenum mode) {
  Recorder& recorder = *State().recorder;
  OpenBlock().events.push_back({Event::kBegin, Attribute::kVertex, mode, {}});
  // OpenGL compiles a Begin inside another, or of no primitive, as an error.
  if (recorder.begun || mode > GL_POLYGON) return;
  recorder.begun = true;
  Step(kBeginStep);
}

void RecordEnd() {
  Recorder& recorder = *State().recorder;
  OpenBlock().events.push_back({Event::kEnd, Attribute::kVertex, 0, {}});
  recorder.begun = false;
  Step(kEndStep);
}

void NewListChecked(lua_State* L, const char* fn, GLuint name, GLenum mode) {
  Lists& lists = State();
  // Inside a Begin that runs the question records OpenGL's error for NewList.
  if (!OpenGlAnswers()) return;
  if (name == 0 || (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE)) {
    glNewList(name, mode);  // OpenGL's INVALID_VALUE or INVALID_ENUM: it starts no list
    return;
  }
  DeleteBuried();
  if (lists.recorder) {
    RaiseError(GL_INVALID_OPERATION);
    return;
  }
  if (lists.lists.count(name) == 0 && glIsList(name)) {
    LglError(L, kLglHelp, "List in use in %s for parameter param1 - list %u is the engine's", fn,
             name);
  }
  lists.recorder.emplace();
  lists.recorder->name = name;
  lists.recorder->opened = SiteOfCall(L, fn);
  detail::RecordingNow() = {true, mode == GL_COMPILE_AND_EXECUTE};
}

void EndListChecked(lua_State*, const char*) {
  Lists& lists = State();
  if (!lists.recorder) {
    RaiseError(GL_INVALID_OPERATION);
    return;
  }
  // OpenGL ends a list compiled and run at once inside its Begin, and
  // records the error.
  if (detail::RecordingNow().runs && lists.recorder->begun) RaiseError(GL_INVALID_OPERATION);
  EndRecording();
}

void CallListChecked(lua_State* L, const char* fn, GLuint name) {
  Lists& lists = State();
  if (ListRecordsOnly()) {
    RecordListCall(name);
    return;
  }
  const bool records = ListRecording();
  if (name == 0) {
    glCallList(0);  // OpenGL's INVALID_VALUE
    if (records) RecordListCall(0);
    return;
  }
  if (!RunsWithinBound(lists, name)) {
    LglError(L, kLglHelp,
             "Too many list calls in %s for parameter param1 - %u makes more than %d list calls",
             fn, name, kMaxListCalls);
  }
  // Inside a Begin that runs, a Begin the list gives after its End enters.
  // Whether one enters outside is asked only of a list that gives vertices.
  const bool inside = !SurelyOutsideBegin();
  if (GivesVertexOutsideBegin(lists, name, inside, false) &&
      GivesVertexOutsideBegin(lists, name, inside, inside || BeginWouldEnter())) {
    LglError(L, kLglHelp,
             "Outside Begin in %s for parameter param1 - list %u gives a vertex outside Begin "
             "and End, which OpenGL leaves undefined",
             fn, name);
  }
  if (records) RecordListCall(name);
  auto it = lists.lists.find(name);
  if (it == lists.lists.end()) return;
  const bool was_inside = BelievedInsideBegin();
  {
    const Running running;
    RunList(it->second, 1);
  }
  NoteBeginEntered(L, fn, was_inside);
}

void DeleteListsChecked(lua_State*, const char*, GLuint first, GLint range) {
  // OpenGL refuses DeleteLists inside Begin, so asking there adds no error.
  if (range <= 0 || !OpenGlAnswers()) {
    glDeleteLists(first, range);  // OpenGL's own error, or nothing
    return;
  }
  const GLuint last = GLuint(std::min<uint64_t>(uint64_t(first) + GLuint(range) - 1, UINT32_MAX));
  // Only the script's own lists: the engine's (its text) stay, and a range
  // to 2147483647 costs no more than the lists there are.
  for (GLuint name : Forget(first, last)) glDeleteLists(name, 1);
  DeleteBuried();
}

GLuint GenListsChecked(lua_State*, const char*, GLint range) { return NewListNames(range); }

GLboolean IsListChecked(lua_State*, const char*, GLuint name) {
  if (glIsList(name)) return GL_TRUE;
  // Inside a Begin OpenGL answers false, with its error, as it did just now.
  return State().lists.count(name) != 0 && OpenGlAnswers() ? GL_TRUE : GL_FALSE;
}

void BeginChecked(lua_State* L, const char* fn, GLenum mode) {
  if (ListRecordsOnly()) {
    RecordBegin(mode);
    return;
  }
  const bool was_inside = BelievedInsideBegin();
  RunBegin(mode);
  NoteBeginEntered(L, fn, was_inside);
  if (ListRecording()) RecordBegin(mode);
}

void EndChecked(lua_State*, const char*) {
  if (ListRecordsOnly()) {
    RecordEnd();
    return;
  }
  RunEnd();
  if (ListRecording()) RecordEnd();
}

void CheckVertex(lua_State* L, const char* fn) {
  if (!SurelyOutsideBegin()) return;
  LglError(L, kLglHelp, "Outside Begin in %s - OpenGL leaves a vertex outside Begin and End "
           "undefined", fn);
}

bool OpenGlInsideBegin() { return InsideBeginAsAnswered(); }

void CheckOutsideBegin(lua_State* L, const char* fn) {
  if (!InsideBeginAsAsked()) return;
  LglError(L, kLglHelp, "Inside Begin in %s - OpenGL refuses it between Begin and End", fn);
}

GLuint NewListNames(GLint range) {
  Lists& lists = State();
  // OpenGL gives names after the highest it gave; a list gl keeps under a
  // name it never gave (NewList of any name) may lie in the way: the names
  // given stay taken, and OpenGL is asked again.
  for (size_t tries = 0; tries <= lists.lists.size(); ++tries) {
    const GLuint first = glGenLists(range);
    if (first == 0 || range <= 0) return first;
    bool free = true;
    for (GLint i = 0; i < range && free; ++i) free = lists.lists.count(first + GLuint(i)) == 0;
    if (!free) continue;
    for (GLint i = 0; i < range; ++i) lists.lists.try_emplace(first + GLuint(i));
    ++lists.changes;
    return first;
  }
  return 0;
}

void NoteListDeleted(GLuint name) {
  Forget(name, name);
  DeleteBuried();
}

void ForgetLists() {
  Lists& lists = State();
  for (auto& [name, list] : lists.lists) Bury(std::move(list));
  if (lists.recorder) Bury(std::move(lists.recorder->list));
  DeleteBuried();
  lists.dead_vaos.clear();
  lists.dead_items.clear();
  lists.lists.clear();
  ++lists.changes;
  lists.recorder.reset();
  detail::RecordingNow() = {};
}

uint64_t ListStepsWalked() { return State().steps_walked; }

bool OpenGlTakesUploads() { return SurelyOutsideBegin(); }

bool OpenGlBeginOpen() { return RecordedBeginOpen() || !SurelyOutsideBegin(); }

std::string ListLeftOpenLine(const char* what) {
  static bool said = false;  // the first tells it all
  const Lists& lists = State();
  if (said || !lists.recorder) return {};
  said = true;
  const Recorder& recorder = *lists.recorder;
  std::string line = std::string(what) + " inside list " + std::to_string(recorder.name) +
                     ", opened by " + recorder.opened.call;
  if (recorder.opened.line > 0) {
    line += std::string(" at ") + recorder.opened.source + ":" +
            std::to_string(recorder.opened.line);
  }
  return line + ", with no gl.EndList yet: " +
         (detail::RecordingNow().runs
              ? "what the script draws goes into the list as well, which grows every frame "
                "until one comes"
              : "what the script draws goes into the list, and OpenGL draws none of it, "
                "until one comes");
}

void EndOpenListAndBegin() {
  if (InsideBeginAsAsked()) RunEnd();
  if (State().recorder) EndRecording();
}

}  // namespace lgl
