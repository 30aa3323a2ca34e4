// Frame-time bars: where each frame's time goes, drawn as coloured columns
// at the right edge of the window, beside a 60 Hz mark and a memory meter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Wexel/frames/WexelFrameBase.h"

namespace luabind {
class scope;
}

// Times in microseconds since the System was made, kept as floats.
struct PerfInterval {
  float start, end;
  float r, g, b;
  int32_t depth;  // intervals open when this one started
};

// Times one interval from construction to destruction; scopes nest, and
// must end in the reverse order of their start.
class PerfScope {
 public:
  // opened_by names a scope a script opened ("Perfbar_Init at
  // data/wrap.lua:12"), for the log when it breaks the nesting; empty for
  // the engine's own.
  PerfScope(float r, float g, float b, std::string opened_by = std::string());
  ~PerfScope();
  PerfScope(const PerfScope&) = delete;
  PerfScope& operator=(const PerfScope&) = delete;

  // Lets the scope be freed without ending its interval, which stays open
  // and ownerless until the next render of the bars finds it.
  void Abandon();

 private:
  bool is_abandoned_ = false;
};

// Drawing on or off; only the script's Perfbar_Set changes it.
extern bool gPerfBarsOn;

// Draws the intervals ended since the last ResetPerfFrame; every scope must
// have ended.
void DrawPerfBars();
// Starts a new measuring frame: forgets the ended intervals and, with a
// complaint, any still open.
void ResetPerfFrame();

// What DrawPerfBars draws, in its order: one quad per ended interval, the
// 60 Hz line, the memory meter. Corners in window fractions, y down.
struct PerfQuad {
  float r, g, b;
  float x[4], y[4];
};
std::vector<PerfQuad> PerfBarQuads(int32_t working_set_bytes);

// For tests: the ended intervals in the order they ended, and how many are
// still open.
const std::vector<PerfInterval>& FinishedPerfIntervals();
size_t OpenPerfIntervalCount();
// Ends the intervals opened after the first count without drawing them, and
// without a complaint: a script call stopped from outside left them open.
// Their scopes may be freed later.
void DropPerfIntervalsAbove(size_t count);

// Sits on top of the root frame: draws the bars when they are on and
// starts the next measuring frame.
class Perfbar : public WexelFrame {
 public:
  void Render() const override;
};

// The script's interval: Perfbar_Init(r, g, b) starts it, Destroy ends it.
class PerfBarManager {
 public:
  PerfBarManager(float r, float g, float b);
  // An interval the script never ended stays open, so the next render of
  // the bars still reports it; only the scope's memory goes.
  ~PerfBarManager();
  PerfBarManager(const PerfBarManager&) = delete;
  PerfBarManager& operator=(const PerfBarManager&) = delete;

  void Destroy();

 private:
  PerfScope* scope_;
};

void Perfbar_Set(bool on);

// The script's names, for the engine's global module (perfbar_lua.cpp).
luabind::scope PerfbarSetBinding();
luabind::scope PerfbarInitBinding();
