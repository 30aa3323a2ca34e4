#include "Orvane/lgl/lgl_lists.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Orvane/lgl/lgl_arrays.h"
#include "Orvane/lgl/lgl_frame.h"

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
  GLuint compiling = 0;
  bool executes = false;  // COMPILE_AND_EXECUTE
  std::vector<GLuint> recorded;
  int reached = 0;  // by the compiled list's calls so far, as Mesa walks them
  bool begun = false;  // the compiled list is inside a Begin of its own
  void (*ended_hook)() = nullptr;
};

Lists& State() {
  static Lists lists;
  return lists;
}

void Made(GLuint name) { State().calls.try_emplace(name); }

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

struct Walk {
  const Lists& lists;
  bool strict;  // a name that is no list, or a cycle, stops the walk
  int depth_limit;
  int reached = 0;
  std::vector<GLuint> path;
  GLuint at = 0;  // where it stopped

  Reach From(GLuint name) {
    if (++reached > kMaxListCalls) {
      at = name;
      return Reach::kTooMany;
    }
    auto it = lists.calls.find(name);
    if (it == lists.calls.end()) {
      at = name;
      return strict ? Reach::kNoList : Reach::kFine;
    }
    if (std::find(path.begin(), path.end(), name) != path.end()) {
      at = name;
      if (strict) return Reach::kCycle;
    }
    if (static_cast<int>(path.size()) >= depth_limit) {
      at = name;
      return strict ? Reach::kTooMany : Reach::kFine;
    }
    path.push_back(name);
    for (GLuint next : it->second) {
      const Reach reach = From(next);
      if (reach != Reach::kFine) return reach;
    }
    path.pop_back();
    return Reach::kFine;
  }
};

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
  std::vector<GLuint> names;
  if (uint64_t(last) - first < calls.size()) {
    for (uint64_t name = first; name <= last; ++name) {
      if (calls.erase(GLuint(name))) names.push_back(GLuint(name));
    }
    return names;
  }
  for (auto it = calls.begin(); it != calls.end();) {
    if (it->first < first || it->first > last) {
      ++it;
      continue;
    }
    names.push_back(it->first);
    it = calls.erase(it);
  }
  std::sort(names.begin(), names.end());
  return names;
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
  glNewList(name, mode);
  if (was_compiling) return;  // refused
  lists.compiling = CompiledList(&lists.executes);
  lists.recorded.clear();
  lists.reached = 0;
  lists.begun = false;
}

void EndListChecked(lua_State*, const char*) {
  Lists& lists = State();
  const GLuint compiled = lists.compiling;
  glEndList();
  if (compiled == 0) return;
  // Mesa ends the list even where it records an error for a Begin left open.
  lists.compiling = 0;
  lists.begun = false;
  lists.calls[compiled] = std::move(lists.recorded);
  lists.recorded.clear();
  if (lists.ended_hook) lists.ended_hook();
}

void CallListChecked(lua_State* L, const char* fn, GLuint name) {
  Lists& lists = State();
  if (lists.compiling != 0) {
    Walk walk{lists, true, kMaxReachDepth, lists.reached, {lists.compiling}};
    const Reach reach = walk.From(name);
    if (reach != Reach::kFine) RefuseReach(L, fn, reach, name, walk.at);
    lists.reached = walk.reached;
  }
  if (lists.compiling == 0 || lists.executes) {
    Walk walk{lists, false, kMaxNesting, 0, {}};
    const Reach reach = walk.From(name);
    if (reach != Reach::kFine) RefuseReach(L, fn, reach, name, walk.at);
  }
  glCallList(name);
  if (lists.compiling != 0) lists.recorded.push_back(name);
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
  if (lists.compiling != 0 && !lists.begun && mode == GL_TRIANGLE_STRIP &&
      (!lists.executes || SurelyOutsideBegin())) {
    // Any command outside Begin closes Mesa's vertex block; this one draws
    // nothing outside feedback mode.
    glPassThrough(0);
  }
  glBegin(mode);
  if (lists.compiling != 0 && mode <= GL_POLYGON) lists.begun = true;
}

void EndChecked(lua_State*, const char*) {
  glEnd();
  State().begun = false;
}

void RefuseVertexOutsideBegin(lua_State* L, const char* fn) {
  if (State().compiling != 0 || !SurelyOutsideBegin()) return;
  LglError(L, kLglHelp, "Outside Begin in %s - OpenGL leaves a vertex outside Begin and End "
           "undefined", fn);
}

void NoteListsMade(GLuint first, GLint range) {
  if (first == 0) return;
  for (GLint i = 0; i < range; ++i) Made(first + GLuint(i));
}

bool ListNamesFreeable() { return State().compiling == 0; }

void NoteListDeleted(GLuint name) { Forget(name, name); }

bool OpenGlTakesUploads() {
  return State().compiling == 0 && SurelyOutsideBegin();
}

bool OpenGlBeginOpen() { return State().begun || !SurelyOutsideBegin(); }

void SetListEndedHook(void (*hook)()) { State().ended_hook = hook; }

}  // namespace lgl
