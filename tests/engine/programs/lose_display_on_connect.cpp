// Preloaded into dovrik (LD_PRELOAD): once SDL's own XOpenDisplay has
// returned, kills the X server whose process id GAME_X_SERVER gives, and
// returns when the server is gone, so that SDL's first request on its new
// connection meets a lost display. Other callers' connections are left as
// they are.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Whether the process has ended (its sockets closed): a zombie, or gone.
bool Ended(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t state = stat.rfind(')') + 2;
  return state >= stat.size() || stat[state] == 'Z' || stat[state] == 'X';
}

bool CalledFromSdl(void* caller) {
  Dl_info info;
  return dladdr(caller, &info) != 0 && info.dli_fname && strstr(info.dli_fname, "libSDL2");
}

}  // namespace

extern "C" Display* XOpenDisplay(const char* name) {
  using Open = Display* (*)(const char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
  static bool killed = false;
  Display* display = real(name);
  const char* server = getenv("GAME_X_SERVER");
  if (display && server && !killed && CalledFromSdl(__builtin_return_address(0))) {
    killed = true;
    const pid_t pid = static_cast<pid_t>(atoi(server));
    kill(pid, SIGKILL);
    while (!Ended(pid)) usleep(1000);
    fprintf(stderr, "the display's server killed as SDL connected\n");
  }
  return display;
}
