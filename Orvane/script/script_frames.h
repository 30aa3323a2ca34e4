// Frames the script makes and draws itself, and the kill list that deletes
// what Lua lets go of at a safe point of the frame loop instead of inside
// the collector.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct lua_State;

#include "Wexel/text/FancyTextFrame.h"
#include "Wexel/text/TextFrame.h"

class DontKillMeBro_KillerBase {
 public:
  virtual ~DontKillMeBro_KillerBase() = default;
};

template <class T>
class DontKillMeBro_Killer : public DontKillMeBro_KillerBase {
 public:
  explicit DontKillMeBro_Killer(T* object) : object_(object) {}
  ~DontKillMeBro_Killer() override { delete object_; }
  DontKillMeBro_Killer(const DontKillMeBro_Killer&) = delete;
  DontKillMeBro_Killer& operator=(const DontKillMeBro_Killer&) = delete;

 private:
  T* object_;
};

// Owned, in the order Lua gave them up; the frame loop drains it, and the
// shutdown once more after the last close of the Lua state.
extern std::vector<DontKillMeBro_KillerBase*> gKillList;
// Deletes every queued object; objects queued meanwhile wait for the next.
void DrainKillList();

// The holder Lua keeps script objects in: one owner, handed on by copying
// as an auto pointer is, and queued on the kill list instead of deleted.
template <class T>
class DontKillMeBro {
 public:
  explicit DontKillMeBro(T* object = nullptr) : object_(object) {}
  DontKillMeBro(DontKillMeBro& other) : object_(other.object_) { other.object_ = nullptr; }
  DontKillMeBro(DontKillMeBro&& other) : object_(other.object_) { other.object_ = nullptr; }
  DontKillMeBro& operator=(DontKillMeBro other) {
    reset();
    object_ = other.object_;
    other.object_ = nullptr;
    return *this;
  }
  ~DontKillMeBro() { reset(); }

  T* get() const { return object_; }
  void reset() {
    if (!object_) return;
    gKillList.push_back(new DontKillMeBro_Killer<T>(object_));
    object_ = nullptr;
  }

 private:
  T* object_;
};

template <class T>
T* get_pointer(const DontKillMeBro<T>& holder) {
  return holder.get();
}

// The script's text frames: the text in the default style of the moment.
// Once the window is gone they draw nothing.
class ScriptTextFrame : public TextFrame {
 public:
  explicit ScriptTextFrame(const std::string& text);
  void Render() const override;
  // Lua's UpdateSize: sized again when the window height changed.
  void UpdateScriptSize(int rec_width, int rec_height);

 private:
  int sized_at_height_ = -1;
};

class ScriptFancyTextFrame : public FancyTextFrame {
 public:
  explicit ScriptFancyTextFrame(const std::string& text);
  void Render() const override;
  void UpdateScriptSize(int rec_width, int rec_height);

 private:
  int sized_at_height_ = -1;
};

// Lua's collector counts a script object as its small userdata; what the
// object holds in C++ besides is counted in as if Lua had allocated it, so
// that a script making frames and dropping them is collected at the pace of
// what it holds. This is that for bound class class_name, from its
// constructor's arguments at index first on (0 for most classes).
size_t ScriptHeldBytes(const char* class_name, lua_State* state, int first);

// Lua's Text_SetColor; a frame that is not there is a Lua error.
void Text_SetColor(ScriptTextFrame* frame, float r, float g, float b, float a);
