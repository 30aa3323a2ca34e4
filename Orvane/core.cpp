#include "Orvane/core.h"

#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "Orvane/base/args.h"
#include "Orvane/base/debug.h"
#include "Orvane/base/os.h"
#include "Orvane/base/startup_hooks.h"
#include "Orvane/base/util.h"
#include "Orvane/core_glutil.h"
#include "Orvane/core_keys.h"
#include "Orvane/lua_host.h"
#include "Orvane/perfbar.h"
#include "Orvane/script/script_frames.h"
#include "Orvane/sound_effects.h"
#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/images/Image.h"
#include "Wexel/input/Input.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/Font.h"

#define ORVANE_UNIT "Orvane/core"

int gScreenWidth = 0;
int gScreenHeight = 0;
bool gExitRequested = false;
TableauFrame* gRootTableau = nullptr;

namespace {

bool help = false;
int help_found = 0;
const ArgLink gHelpFlag("help", &help, &help_found, false, "Get help");

// The program's icon, drawn here rather than shipped as a file: a small red
// and white board. Never freed: the window may use it until the very end.
const Image* ProgramIcon() {
  static const Image* const icon = [] {
    constexpr int kSize = 32, kCell = 8;
    unsigned char pixels[kSize * kSize * 4];
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        unsigned char* p = pixels + (y * kSize + x) * 4;
        bool is_edge = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
        bool is_white = (x / kCell + y / kCell) % 2 == 0;
        p[0] = is_edge ? 64 : 255;
        p[1] = p[2] = is_edge ? 0 : (is_white ? 255 : 0);
        p[3] = 255;
      }
    }
    return new Image(pixels, kSize, kSize, 32);
  }();
  return icon;
}

// Fonts are read whole. The largest real ones (CJK sets) are some tens of MiB.
constexpr int kMaxFontBytes = 64 << 20;

// Null with `why` empty when nothing is at `path`.
Font* LoadFont(const std::string& path, std::string* why) {
  InputStream stream(path);
  if (!stream->IsValid()) return nullptr;
  // A regular file whose length is unknown is one too large for an int.
  const int length = stream->GetLength();
  if (length < 0 || length > kMaxFontBytes) {
    *why = TooLargeMessage(path, kMaxFontBytes, "font");
    // Said at once: the font in data/ may still be taken instead.
    WX_LOG(ORVANE_UNIT, "%s\n", why->c_str());
    return nullptr;
  }
  Font* font = Font::Load(stream, why);
  if (!font) *why = path + " is no font dovrik can use: " + *why;
  return font;
}

// A signal ends the game: said once, where the engine first acts on it.
bool SignalEndsTheGame() {
  static bool said = false;
  const int sig = EndSignal();
  if (sig != 0 && !said) {
    said = true;
    WX_LOG(ORVANE_UNIT, "%s: the game ends, with status %d", SignalName(sig), 128 + sig);
  }
  return sig != 0;
}

void PrintHelp() {
  puts(
      "note: CLI help does not really exist in any meaningful enduser fashion, sorry, but "
      "that's OK 'cause there aren't really any usable enduser parameters");
  for (const auto& entry : GetArgDescriptions()) {
    WX_LOG(ORVANE_UNIT, "%s: %s\n", entry.first.c_str(), entry.second.c_str());
    printf("%s: %s\n", entry.first.c_str(), entry.second.c_str());
  }
}

}  // namespace

void RecordLogLine(const std::string& line) {
  WriteDebuggerOutput(line);
  AddLogHistoryLine(line);
}

void OnFatalError(const std::string& message) {
  WX_LOG(ORVANE_UNIT, "FATAL EXPLOSION OF FAILURE: %s", message.c_str());
  fflush(stdout);
  CHECK(0);
  HardExit();  // CHECK(0) does not come back
}

void OnDisplayLost() {
  // Neither during start-up nor the close, nor from inside the failure
  // road, which has asked for its snapshot already.
  if (IsLuaStateReady() && !IsFailureInProgress()) SnapshotLuaStateBeforeTheEnd();
}

int OnLuaPanic(lua_State* state) {
  // Only a string is read as it is: making one could run the collector.
  const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1)
                                                           : "(error object is not a string)";
  if (!IsOnLuaThread()) {
    // The script's own doing: the error can reach no pcall of the script's,
    // which lie on the stack of the game's thread. Little stack may be left
    // here, and the game's thread is in the middle of a call: only the line.
    WX_LOG(ORVANE_UNIT,
           "Lua error in an FFI callback on a thread of the script's, where nothing can catch it: %s",
           message);
    ExitAtOnce(kFailureStatus);
  }
  WX_LOG(ORVANE_UNIT, "Lua panic: %s\n", message);
  ExitAtOnce(kLuaPanicStatus);
}

void EngineMain(const std::string& title, const std::string& font_file, int width, int height,
                int argc, char** argv) {
  gScreenWidth = width;
  gScreenHeight = height;
  LogToCallback(RecordLogLine, false);
  // Before InitSystem, which installs its own handler only over the default.
  SetFatalErrorHandler(OnFatalError, false);
  // LuaJIT refuses every call from C into Lua with less than LUAI_CSTACKROOM
  // of C stack left (the state could not even be made): the engine's own
  // frames and the script's need as much again.
  constexpr size_t kNeededStack = 2 * LUAI_CSTACKROOM;
  if (const size_t stack = GetMainStackLimit(); stack < kNeededStack) {
    WX_LOG(ORVANE_UNIT, "The C stack is limited to %zu KiB: dovrik needs %zu KiB (ulimit -s %zu)",
           stack >> 10, kNeededStack >> 10, kNeededStack >> 10);
    ExitAtOnce(kFailureStatus);
  }
  SetDisplayLostHandler(OnDisplayLost);
  CatchEndSignals(StopRunningScript);
  InitSystem();
  SetArgSettingsFile("Orvane/settings");
  RunInitHooks(&argc, &argv);  // leaves only the arguments that are not flags
  if (help) {
    PrintHelp();
    return;
  }

  window()->SetTitle(title);
  WindowSettings gws;
  gws.stencil_bits = 0;
  gws.is_resizable = false;
  gws.min_width = 128;
  gws.min_height = 128;
  // Both limits at the requested shape: the window keeps exactly that shape.
  gws.min_aspect_ratio = float(width) / float(height);
  gws.min_inverse_aspect_ratio = float(height) / float(width);
  CHECK(window()->Create(width, height, false, gws));
  window()->SetVSync(true);
  // One icon serves both sizes: the window system scales it.
  window()->SetIcon(ProgramIcon());

  // Kept for the whole run: every text style of the game refers to it.
  std::string refused;
  Font* font = LoadFont(font_file, &refused);
  if (!font) {
    std::string why;
    font = LoadFont("data/" + font_file, &why);
    if (refused.empty()) refused = why;
  }
  if (!font && !refused.empty()) {
    // There, but not a font: the folder is right.
    WX_LOG(ORVANE_UNIT, "No GUI font: %s", refused.c_str());
  } else if (!font) {
    // Mostly a game started from the wrong folder: say which one.
    WX_LOG(ORVANE_UNIT, "No GUI font: tried %s, the folder dovrik was started in; start it in the "
           "game's folder, the one that holds data/",
           TriedPathsText({font_file, "data/" + font_file}).c_str());
  }
  CHECK(font);
  InitDefaultFrameStyle(font);

  gRootTableau = new TableauFrame();
  // The bars draw over whatever the script draws.
  ListId bars = gRootTableau->AddChild(new Perfbar(), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  gRootTableau->SetChildDepth(bars, 100000);
  window()->AddFrame(new FocusFrame(gRootTableau), 0.5f, 0.5f, 0.5f, 0.5f, 0);

  // A signal during the start: no script at all, or one that never runs a
  // frame.
  if (!SignalEndsTheGame()) InitLua(argc, argv);

  // Outlives every Lua state: it always calls the current one.
  auto keys = std::make_unique<KeyList>();
  keys->StartListening();

  int last_loop_time = system()->GetTime();
  bool was_f12_down = false;
  while (window()->IsCreated() && IsLuaStateReady()) {
    system()->Think();

    {
      PerfScope timing(0, 0, 0.5f);
      int now = system()->GetTime();
      // The clock wraps after 24 days; the difference stays right across it.
      const int elapsed = static_cast<int>(static_cast<unsigned>(now) - static_cast<unsigned>(last_loop_time));
      last_loop_time = now;
      CallScript("UI_Loop", LuaFailure::kFrameLoop, [elapsed](lua_State* state) {
        lua_pushnumber(state, elapsed);
        return 1;
      });
    }

    // F12 reloads the script once per press, keeping its snapshot.
    const KeyState* f12 = input()->GetKeyState(kKeyF12);
    bool is_f12_down = f12 && f12->is_down_frame();
    if (is_f12_down && !was_f12_down) {
      SnapshotLuaState();
      CloseLua();
      // A signal during the reload: the game ends with the old state closed,
      // or with the new one as far as it got.
      if (SignalEndsTheGame()) break;
      InitLua(argc, argv);
      if (!IsLuaStateReady()) break;
    }
    was_f12_down = is_f12_down;

    {
      PerfScope timing(0, 0.5f, 0);
      CallScript("gcstep", LuaFailure::kFrameLoop);
    }

    // What the script let go of this iteration, an F12 reload's too.
    DrainKillList();
    // GL names of what the script let go of, at one fixed point of the frame.
    FlushPendingGlDeletes();

    if (gExitRequested || SignalEndsTheGame()) window()->Destroy();
  }

  keys.reset();
  // Said before the end's snapshot and close, and for a signal that came
  // in them, after.
  SignalEndsTheGame();
  if (IsLuaStateReady()) SnapshotLuaState();
  if (L) CloseLua();
  SignalEndsTheGame();
  // What the last close let go of, while the fonts its frames use still exist.
  DrainKillList();
  ReleaseSoundEffects();
  ShutDownSystem();  // the window's frame tree, gRootTableau with it
  gRootTableau = nullptr;
  WX_LOG(ORVANE_UNIT, "exiting");
}
