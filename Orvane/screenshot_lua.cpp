// ScreenshotTo as a Lua global.
#include <lua.hpp>
#include <luabind/luabind.hpp>

#include "Orvane/screenshot.h"

void RegisterScreenshot(lua_State* L) {
  luabind::module(L)[
    luabind::def("ScreenshotTo", &ScreenshotTo)
  ];
}
