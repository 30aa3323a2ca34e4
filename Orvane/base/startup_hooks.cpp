#include "Orvane/base/startup_hooks.h"

InitHook::InitHook(const InitHookFunction& hook, int priority) {
  // multimap::insert places an equal key after the ones already there.
  GetInitHooks().insert(std::make_pair(priority, hook));
}

std::multimap<int, InitHookFunction>& GetInitHooks() {
  // Made on first use: registrars of any unit may run before this one.
  static std::multimap<int, InitHookFunction> hooks;
  return hooks;
}

void RunInitHooks(int* argc, char*** argv) {
  for (const auto& entry : GetInitHooks()) entry.second(argc, argv);
}
