#include "Orvane/lgl/lgl_lists.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Orvane/lgl/lgl_arrays.h"
#include "Orvane/lgl/lgl_driver.h"
#include "Orvane/lgl/lgl_frame.h"
#include "Orvane/lgl/lgl_framebuffers.h"

namespace lgl {

namespace {

// Mesa runs lists nested this deep at most.
constexpr int kMaxNesting = 64;
// How deep the compiled list may reach, so that neither walk runs out of stack.
constexpr int kMaxReachDepth = 1024;

struct Lists {
  // Every list the script made, with the names its commands call. The
  // engine's own lists are unknown, and count as no list.
  std::unordered_map<GLuint, std::vector<GLuint>> calls;
  // What each of them does about Begin, in order: kVertexStep, kBeginStep,
  // kEndStep, or the name of a list it calls (runs of vertices as one).
  std::unordered_map<GLuint, std::vector<int64_t>> steps;
  GLuint compiling = 0;
  bool executes = false;  // COMPILE_AND_EXECUTE
  std::vector<GLuint> recorded;
  std::vector<int64_t> recorded_steps;
  bool store_sized = false;  // Mesa's vertex store has room, see SizeVertexStore
  int reached = 0;  // by the compiled list's calls so far, as Mesa walks them
  bool begun = false;  // the compiled list is inside a Begin of its own
  void (*ended_hook)() = nullptr;
  // The primitive of that Begin: its mode, and the vertices it was given.
  GLenum mode = GL_POINTS;
  uint64_t vertices = 0;
  bool vertices_known = true;  // false once a call may or may not have made one
};

Lists& State() {
  static Lists lists;
  return lists;
}

void Made(GLuint name) { State().calls.try_emplace(name); }

constexpr int64_t kVertexStep = -1, kBeginStep = -2, kEndStep = -3;

void Record(int64_t step) {
  Lists& lists = State();
  if (lists.compiling == 0) return;
  auto& steps = lists.recorded_steps;
  if (step == kVertexStep && !steps.empty() && steps.back() == kVertexStep) return;
  steps.push_back(step);
}

// Whether list `name`, run now, gives a vertex outside Begin, which OpenGL
// leaves undefined: Mesa keeps it to draw with the next primitive's, and
// flushing them after a change of the framebuffer read (an incomplete one,
// then another) waits for ever. Followed as Mesa runs lists, from inside a
// Begin or out; `enters` is whether a Begin run now enters.
bool GivesVertexOutsideBegin(const Lists& lists, GLuint name, bool inside, bool enters) {
  int calls = 0;
  auto run = [&](auto& self, GLuint list, int depth) -> bool {
    if (++calls > kMaxListCalls || depth > kMaxNesting) return false;
    auto it = lists.steps.find(list);
    if (it == lists.steps.end()) return false;
    for (int64_t step : it->second) {
      if (step == kVertexStep) {
        if (!inside) return true;
      } else if (step == kBeginStep) {
        inside = inside || enters;
      } else if (step == kEndStep) {
        inside = false;
      } else if (self(self, GLuint(step), depth + 1)) {
        return true;
      }
    }
    return false;
  };
  return run(run, name, 1);
}

// Which list OpenGL compiles, asked after a NewList. Where OpenGL is inside
// Begin, NewList recorded the error asking records.
GLuint CompiledList(bool* executes) {
  if (glGetString(GL_VERSION) == nullptr) return State().compiling;
  GLint list = 0, mode = 0;
  glGetIntegerv(GL_LIST_INDEX, &list);
  glGetIntegerv(GL_LIST_MODE, &mode);
  *executes = mode == GL_COMPILE_AND_EXECUTE;
  return static_cast<GLuint>(list);
}

enum class Reach { kFine, kNoList, kCycle, kTooMany };

// Follows the calls from a list as Mesa would: while it compiles a list
// (strict: a name that is no list, or a cycle, stops the walk), or as it
// runs one (lists nested deeper than Mesa runs them are not followed).
class Walk {
 public:
  static Walk Compiling(const Lists& lists) {
    Walk walk(lists, true, kMaxReachDepth, lists.reached);
    walk.Enter(lists.compiling);
    return walk;
  }

  static Walk Running(const Lists& lists) { return Walk(lists, false, kMaxNesting, 0); }

  Reach From(GLuint name) {
    if (++reached_ > kMaxListCalls) {
      at_ = name;
      return Reach::kTooMany;
    }
    auto it = lists_.calls.find(name);
    if (it == lists_.calls.end()) {
      at_ = name;
      return strict_ ? Reach::kNoList : Reach::kFine;
    }
    if (strict_ && on_path_.count(name) != 0) {
      at_ = name;
      return Reach::kCycle;
    }
    if (depth_ >= depth_limit_) {
      at_ = name;
      return strict_ ? Reach::kTooMany : Reach::kFine;
    }
    Enter(name);
    for (GLuint next : it->second) {
      const Reach reach = From(next);
      if (reach != Reach::kFine) return reach;
    }
    Leave(name);
    return Reach::kFine;
  }

  int reached() const { return reached_; }
  GLuint at() const { return at_; }  // where it stopped

 private:
  Walk(const Lists& lists, bool strict, int depth_limit, int reached)
      : lists_(lists), strict_(strict), depth_limit_(depth_limit), reached_(reached) {}

  void Enter(GLuint name) {
    ++depth_;
    if (strict_) on_path_.insert(name);
  }

  void Leave(GLuint name) {
    --depth_;
    if (strict_) on_path_.erase(name);
  }

  const Lists& lists_;
  const bool strict_;
  const int depth_limit_;
  int reached_;
  int depth_ = 0;
  // Only a strict walk needs to know the lists on its path: a cycle run is
  // bounded by the depth.
  std::unordered_set<GLuint> on_path_;
  GLuint at_ = 0;
};

// The vertices a primitive takes: at least the first, then a multiple of
// the second; by mode, POINTS to POLYGON.
constexpr struct {
  uint64_t least, step;
} kPrimitiveVertices[] = {{1, 1}, {2, 2}, {2, 1}, {2, 1}, {3, 3},
                          {3, 1}, {3, 1}, {4, 4}, {4, 2}, {3, 1}};

// Whether a primitive leaves no vertex over. None at all is whole: Mesa
// drops an empty primitive.
bool Whole(GLenum mode, uint64_t vertices, bool known) {
  if (!known) return false;
  if (vertices == 0) return true;
  const auto& needs = kPrimitiveVertices[mode];
  return vertices >= needs.least && (vertices - needs.least) % needs.step == 0;
}

[[noreturn]] void RefuseReach(lua_State* L, const char* fn, Reach reach, GLuint name, GLuint at) {
  const GLuint compiling = State().compiling;
  switch (reach) {
    case Reach::kNoList:
      LglError(L, kLglHelp,
               "No list in %s for parameter param1 - %u reaches %u, which is no list, while "
               "list %u is compiled",
               fn, name, at, compiling);
    case Reach::kCycle:
      LglError(L, kLglHelp,
               "List cycle in %s for parameter param1 - %u reaches list %u again, while list %u "
               "is compiled",
               fn, name, at, compiling);
    default:
      LglError(L, kLglHelp,
               "Too many list calls in %s for parameter param1 - %u makes more than %d list "
               "calls, or nests lists deeper than %d",
               fn, name, kMaxListCalls, kMaxReachDepth);
  }
}

// The lists the compiled list calls, directly or through others.
std::unordered_set<GLuint> CompiledReach() {
  const Lists& lists = State();
  std::unordered_set<GLuint> seen;
  std::vector<GLuint> todo = lists.recorded;
  while (!todo.empty()) {
    const GLuint next = todo.back();
    todo.pop_back();
    if (!seen.insert(next).second) continue;
    auto it = lists.calls.find(next);
    if (it != lists.calls.end()) todo.insert(todo.end(), it->second.begin(), it->second.end());
  }
  return seen;
}

// Drops the known names from first to last, and gives them.
std::vector<GLuint> Forget(GLuint first, GLuint last) {
  auto& calls = State().calls;
  auto& steps = State().steps;
  std::vector<GLuint> names;
  if (uint64_t(last) - first < calls.size()) {
    for (uint64_t name = first; name <= last; ++name) {
      if (calls.erase(GLuint(name))) names.push_back(GLuint(name));
      steps.erase(GLuint(name));
    }
    return names;
  }
  for (auto it = calls.begin(); it != calls.end();) {
    if (it->first < first || it->first > last) {
      ++it;
      continue;
    }
    names.push_back(it->first);
    steps.erase(it->first);
    it = calls.erase(it);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Mesa's list compiler keeps the vertices of a block in one store, grown to
// fit them and never shrunk, and uploads a block by its index count: where a
// list is replayed vertex by vertex (after a list called inside a compiled
// Begin, or an attribute new to a primitive), a short primitive padded to its
// least count reads past the store's end (four vertices for a quad of one).
// A store first grown past four vertices of every attribute Mesa keeps
// (45 of four floats) holds what such a block reads.
void SizeVertexStore() {
  constexpr int kVertices = 4 * 45;
  const GLuint list = glGenLists(1);
  if (list == 0) return;
  glNewList(list, GL_COMPILE);
  glBegin(GL_POINTS);
  for (int i = 0; i <= kVertices; ++i) glVertex4f(0.0f, 0.0f, 0.0f, 1.0f);
  glEnd();
  glEndList();
  glDeleteLists(list, 1);
}

}  // namespace

void NewListChecked(lua_State* L, const char* fn, GLuint name, GLenum mode) {
  Lists& lists = State();
  const bool was_compiling = lists.compiling != 0;
  // A list gl did not see made is the engine's. OpenGL refuses NewList
  // inside Begin, so asking there adds no error.
  if (!was_compiling && name != 0 && lists.calls.count(name) == 0 &&
      glGetString(GL_VERSION) != nullptr && glIsList(name)) {
    LglError(L, kLglHelp, "List in use in %s for parameter param1 - list %u is the engine's", fn,
             name);
  }
  if (!was_compiling && !lists.store_sized && glGetString(GL_VERSION) != nullptr &&
      SurelyOutsideBegin()) {
    SizeVertexStore();
    lists.store_sized = true;
  }
  glNewList(name, mode);
  if (was_compiling) return;  // refused
  lists.compiling = CompiledList(&lists.executes);
  lists.recorded.clear();
  lists.recorded_steps.clear();
  lists.reached = 0;
  lists.begun = false;
}

void EndListChecked(lua_State*, const char*) {
  Lists& lists = State();
  const GLuint compiled = lists.compiling;
  IntoMesa<&glEndList>();
  if (compiled == 0) return;
  // Mesa ends the list even where it records an error for a Begin left open.
  lists.compiling = 0;
  lists.begun = false;
  lists.calls[compiled] = std::move(lists.recorded);
  lists.recorded.clear();
  lists.steps[compiled] = std::move(lists.recorded_steps);
  lists.recorded_steps.clear();
  if (lists.ended_hook) lists.ended_hook();
}

void CallListChecked(lua_State* L, const char* fn, GLuint name) {
  Lists& lists = State();
  if (lists.compiling != 0) {
    Walk walk = Walk::Compiling(lists);
    const Reach reach = walk.From(name);
    if (reach != Reach::kFine) RefuseReach(L, fn, reach, name, walk.at());
    lists.reached = walk.reached();
  }
  if (lists.compiling == 0 || lists.executes) {
    Walk walk = Walk::Running(lists);
    const Reach reach = walk.From(name);
    if (reach != Reach::kFine) RefuseReach(L, fn, reach, name, walk.at());
    // Inside a Begin that runs, a Begin the list gives after its End enters.
    const bool inside = (lists.begun && lists.executes) || !SurelyOutsideBegin();
    if (GivesVertexOutsideBegin(lists, name, inside, inside || BeginEntersNow())) {
      ReleaseReadFramebuffer();  // held for the call that does not come
      LglError(L, kLglHelp,
               "Outside Begin in %s for parameter param1 - list %u gives a vertex outside Begin "
               "and End, which OpenGL leaves undefined",
               fn, name);
    }
  }
  IntoMesa<&glCallList>(name);
  if (lists.compiling != 0) lists.recorded.push_back(name);
  Record(name);
}

void DeleteListsChecked(lua_State* L, const char* fn, GLuint first, GLint range) {
  Lists& lists = State();
  // OpenGL refuses DeleteLists inside Begin, so asking there adds no error.
  if (range <= 0 || glGetString(GL_VERSION) == nullptr) {
    glDeleteLists(first, range);  // OpenGL's own error, or nothing
    return;
  }
  const GLuint last = GLuint(std::min<uint64_t>(uint64_t(first) + GLuint(range) - 1, UINT32_MAX));
  if (lists.compiling >= first && lists.compiling <= last) {
    LglError(L, kLglHelp, "List in use in %s for parameter param1 - list %u is compiled", fn,
             lists.compiling);
  }
  if (lists.compiling != 0) {
    for (GLuint reached : CompiledReach()) {
      if (reached >= first && reached <= last) {
        LglError(L, kLglHelp,
                 "List in use in %s for parameter param1 - the compiled list %u reaches list %u",
                 fn, lists.compiling, reached);
      }
    }
  }
  // Only the script's own lists: the engine's (its text) stay, and a range
  // to 2147483647 costs no more than the lists there are.
  for (GLuint name : Forget(first, last)) glDeleteLists(name, 1);
}

GLuint GenListsChecked(lua_State*, const char*, GLint range) {
  const GLuint first = glGenLists(range);
  NoteListsMade(first, range);
  return first;
}

void BeginChecked(lua_State*, const char*, GLenum mode) {
  Lists& lists = State();
  // Mesa's list compiler sizes a vertex block's index array for what the
  // primitives before could take, and writes past it where a strip joins the
  // strip before or a quad of one vertex is padded to four; replaying a list
  // vertex by vertex, it reads a block's padded primitives past the vertex
  // store (see SizeVertexStore). Each primitive starts a block of its own.
  if (lists.compiling != 0 && !lists.begun && (!lists.executes || SurelyOutsideBegin())) {
    // Any command outside Begin closes Mesa's vertex block; this one draws
    // nothing outside feedback mode.
    IntoMesa<&glPassThrough>(0);
  }
  glBegin(mode);
  if (mode <= GL_POLYGON) Record(kBeginStep);
  if (lists.compiling != 0 && mode <= GL_POLYGON) {
    lists.begun = true;
    lists.mode = mode;
    lists.vertices = 0;
    lists.vertices_known = true;
  }
}

void EndChecked(lua_State*, const char*) {
  Lists& lists = State();
  const bool whole = !lists.begun || Whole(lists.mode, lists.vertices, lists.vertices_known);
  IntoMesa<&glEnd>();
  Record(kEndStep);
  lists.begun = false;
  // Mesa's list compiler turns the primitives of one vertex block into
  // indices together, and one short of vertices makes it write past its
  // index array: such a primitive ends its block.
  if (!whole) IntoMesa<&glPassThrough>(0);
}

void AfterDraw(GLenum mode, int64_t vertices) {
  const Lists& lists = State();
  // Inside a compiled Begin OpenGL refuses the draw.
  if (lists.compiling == 0 || lists.begun || mode > GL_POLYGON || vertices <= 0) return;
  IntoMesa<&glPassThrough>(0);
}

void CheckVertex(lua_State* L, const char* fn, VertexMade made) {
  Lists& lists = State();
  if (lists.begun) {
    if (made == VertexMade::kOne) {
      ++lists.vertices;
    } else {
      lists.vertices_known = false;
    }
    return;
  }
  // A list only compiled may be called inside a Begin later.
  if (lists.compiling != 0 && !lists.executes) {
    Record(kVertexStep);
    return;
  }
  if (!SurelyOutsideBegin()) {
    Record(kVertexStep);
    return;
  }
  LglError(L, kLglHelp, "Outside Begin in %s - OpenGL leaves a vertex outside Begin and End "
           "undefined", fn);
}

void Vertex2Checked(lua_State*, const char*, GLfloat x, GLfloat y) {
  if (State().compiling != 0) {
    IntoMesa<&glVertex4f>(x, y, 0.0f, 1.0f);
  } else {
    IntoMesa<&glVertex2f>(x, y);
  }
}

void Vertex3Checked(lua_State*, const char*, GLfloat x, GLfloat y, GLfloat z) {
  if (State().compiling != 0) {
    IntoMesa<&glVertex4f>(x, y, z, 1.0f);
  } else {
    IntoMesa<&glVertex3f>(x, y, z);
  }
}

bool OpenGlInsideBegin() {
  const Lists& lists = State();
  return (lists.begun && lists.executes) || InsideBeginAsAnswered();
}

void CheckOutsideBegin(lua_State* L, const char* fn) {
  // Asked of OpenGL even where gl believes it outside: Mesa can be inside a
  // Begin of its own, left by a list it runs or compiles and runs at once,
  // that answers no query yet runs these calls.
  const Lists& lists = State();
  if (!(lists.begun && lists.executes) && !InsideBeginAsAsked()) return;
  LglError(L, kLglHelp, "Inside Begin in %s - OpenGL refuses it between Begin and End", fn);
}

void NoteListsMade(GLuint first, GLint range) {
  if (first == 0) return;
  for (GLint i = 0; i < range; ++i) Made(first + GLuint(i));
}

bool ListCompiling() { return State().compiling != 0; }

bool ListNamesFreeable() { return State().compiling == 0; }

void NoteListDeleted(GLuint name) { Forget(name, name); }

bool OpenGlTakesUploads() {
  return State().compiling == 0 && SurelyOutsideBegin();
}

bool OpenGlBeginOpen() { return State().begun || !SurelyOutsideBegin(); }

void SetListEndedHook(void (*hook)()) { State().ended_hook = hook; }

}  // namespace lgl
