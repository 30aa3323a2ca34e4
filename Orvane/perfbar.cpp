#include "Orvane/perfbar.h"

#include <GL/glew.h>

#include <algorithm>
#include <utility>

#include "Orvane/base/debug.h"
#include "Orvane/base/os.h"
#include "Orvane/script/script_classes_lua.h"
#include "Wexel/Base.h"
#include "Wexel/OpenGl.h"
#include "Wexel/System.h"

#define ORVANE_UNIT "Orvane/perfbar"

bool gPerfBarsOn = false;

namespace {

struct OpenInterval {
  PerfScope* owner;  // null once its scope is gone
  PerfInterval interval;
  std::string opened_by;  // empty for the engine's own scopes
};

std::vector<OpenInterval> pstack;
std::vector<PerfInterval> pfinished;
float pframe_start = 0;

// The window's height stands for about 19.4 ms, so one 60 Hz frame reaches
// 6/7 of it.
constexpr float kHeightPerMicro = 5.1428575e-05f;
constexpr float kSixtyHzTop = 0.85714287f, kSixtyHzBottom = 0.86614287f;
// A working set this large fills the window's height.
constexpr float kMeterFullBytes = 200000000.0f;

// Without a System, time stands at its start.
float Now() { return system() ? static_cast<float>(system()->GetTimeMicro()) : 0.0f; }

void ComplainAboutStack() {
  WX_LOG(ORVANE_UNIT,
         "Horribly broken perfstack! Something is very wrong. Oh dearie, dearie me.\n");
}

// The author's side of a broken stack: the scripts' scopes still open from
// entry `first` up.
void NameOpenScriptScopes(size_t first = 0) {
  for (size_t i = first; i < pstack.size(); ++i) {
    if (pstack[i].opened_by.empty()) continue;
    WX_LOG(ORVANE_UNIT, "%s opened a frame-time scope not yet ended with Destroy",
           pstack[i].opened_by.c_str());
  }
}

// A freed scope's address may come back for a new one; its entries must not
// answer to it.
void ForgetOwner(const PerfScope* scope) {
  for (OpenInterval& open : pstack) {
    if (open.owner == scope) open.owner = nullptr;
  }
}

PerfQuad Quad(float r, float g, float b, float x0, float y0, float x1, float y1, float x2,
              float y2, float x3, float y3) {
  return PerfQuad{r, g, b, {x0, x1, x2, x3}, {y0, y1, y2, y3}};
}

}  // namespace

PerfScope::PerfScope(float r, float g, float b, std::string opened_by) {
  PerfInterval interval{Now(), 0, r, g, b, static_cast<int32_t>(pstack.size())};
  pstack.push_back(OpenInterval{this, interval, std::move(opened_by)});
}

PerfScope::~PerfScope() {
  if (is_abandoned_) return;
  if (pstack.empty() || pstack.back().owner != this) {
    // What lies above this scope's own entry broke the nesting.
    for (size_t i = pstack.size(); i-- > 0;) {
      if (pstack[i].owner == this) {
        NameOpenScriptScopes(i + 1);
        break;
      }
    }
    ComplainAboutStack();
    ForgetOwner(this);
    return;
  }
  PerfInterval interval = pstack.back().interval;
  pstack.pop_back();
  interval.end = Now();
  pfinished.push_back(interval);
}

void PerfScope::Abandon() {
  ForgetOwner(this);
  is_abandoned_ = true;
}

std::vector<PerfQuad> PerfBarQuads(int32_t working_set_bytes) {
  std::vector<PerfQuad> quads;
  quads.reserve(pfinished.size() + 2);
  int32_t columns = 0;
  for (const PerfInterval& p : pfinished) {
    const float right = 0.99f - 0.01f * static_cast<float>(p.depth);
    const float left = right - 0.009f;
    const float top = (p.start - pframe_start) * kHeightPerMicro;
    const float bottom = (p.end - pframe_start) * kHeightPerMicro;
    quads.push_back(Quad(p.r, p.g, p.b, right, top, left, top, left, bottom, right, bottom));
    columns = std::max(columns, p.depth + 1);
  }
  const float x = 0.99f - 0.01f * static_cast<float>(columns);
  quads.push_back(Quad(1, 1, 1, 1, kSixtyHzTop, 1, kSixtyHzBottom, x, kSixtyHzBottom, x,
                       kSixtyHzTop));
  const float h = static_cast<float>(working_set_bytes) / kMeterFullBytes;
  quads.push_back(Quad(1, 1, 1, 0.99775f, 0, 0.99325f, 0, 0.99325f, h, 0.99775f, h));
  return quads;
}

void DrawPerfBars() {
  if (!pstack.empty()) NameOpenScriptScopes();
  CHECK(pstack.empty());
  // Not into a Begin or a list the script left open: only where the bars
  // reach the screen.
  if (!GlTakesUploads()) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 1, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GlUseFirstTextureUnit();
  glDisable(GL_TEXTURE_2D);
  // The bars' own colours, not what a program the script left on makes.
  const FixedFunctionTexturing fixed;
  // The bars and the meter wind the other way from the 60 Hz line, so the
  // window's default culling would hide them; the script keeps its setting.
  const bool was_culling = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_CULL_FACE);
  glBegin(GL_QUADS);
  for (const PerfQuad& quad : PerfBarQuads(GetWorkingSetSize())) {
    glColor3f(quad.r, quad.g, quad.b);
    for (int i = 0; i < 4; ++i) glVertex2f(quad.x[i], quad.y[i]);
  }
  glEnd();
  if (was_culling) glEnable(GL_CULL_FACE);
}

void ResetPerfFrame() {
  if (!pstack.empty()) {
    NameOpenScriptScopes();
    ComplainAboutStack();
    pstack.clear();
  }
  pfinished.clear();
  pframe_start = Now();
}

const std::vector<PerfInterval>& FinishedPerfIntervals() { return pfinished; }

size_t OpenPerfIntervalCount() { return pstack.size(); }

void DropPerfIntervalsAbove(size_t count) {
  while (pstack.size() > count) {
    if (PerfScope* owner = pstack.back().owner) owner->Abandon();
    pstack.pop_back();
  }
}

void Perfbar::Render() const {
  if (gPerfBarsOn) DrawPerfBars();
  ResetPerfFrame();
}

PerfBarManager::PerfBarManager(float r, float g, float b) {
  const std::string line = ScriptConstructorLine();
  scope_ = new PerfScope(r, g, b, line.empty() ? "Perfbar_Init" : "Perfbar_Init at " + line);
}

PerfBarManager::~PerfBarManager() {
  if (!scope_) return;
  scope_->Abandon();
  delete scope_;
}

void PerfBarManager::Destroy() {
  delete scope_;
  scope_ = nullptr;
}

void Perfbar_Set(bool on) { gPerfBarsOn = on; }
