// Start-up hooks: units register a function by a static InitHook; EngineMain
// runs them all once, in ascending priority, before the window opens.
#pragma once

#include <boost/function.hpp>

#include <map>

// Takes the program's argument count and vector; may change both.
using InitHookFunction = boost::function<void(int* argc, char*** argv)>;

class InitHook {
 public:
  InitHook(const InitHookFunction& hook, int priority);
};

// Ascending priority; equal priorities in order of registration.
std::multimap<int, InitHookFunction>& GetInitHooks();

// An empty hook throws boost::bad_function_call; the hooks after it don't run.
void RunInitHooks(int* argc, char*** argv);
