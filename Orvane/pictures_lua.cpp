// Textures and screenshots as Lua globals.
#include <lua.hpp>
#include <luabind/adopt_policy.hpp>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

#include <string>

#include "Orvane/pictures_lua.h"
#include "Orvane/screenshot.h"
#include "Orvane/textures.h"

namespace {

// Lua owns the result; nil when no picture was found.
WrappedTex* Texture(const std::string& name) { return LoadScriptTexture(name).release(); }

}  // namespace

// Puts the picture functions and the class WrappedTex_Internal into L's global module, so a script
// can call them by name.
void RegisterPictureFunctions(lua_State* L) {
  using luabind::def;
  // adopt(result) hands the WrappedTex that Texture releases to Lua, whose collector then frees
  // it. tostring(const_self) lets the script's tostring and print show a texture through its
  // operator<<.
  luabind::module(L)[
    def("ScreenshotTo", &ScreenshotTo),
    def("SetNoTexture", &SetNoTexture),
    def("Texture", &Texture, luabind::adopt(luabind::result)),
    luabind::class_<WrappedTex>("WrappedTex_Internal")
      .def("GetWidth", &WrappedTex::GetWidth)
      .def("GetHeight", &WrappedTex::GetHeight)
      .def("GetInternalWidth", &WrappedTex::GetInternalWidth)
      .def("GetInternalHeight", &WrappedTex::GetInternalHeight)
      .def("SetTexture", &WrappedTex::SetTexture)
      .def("GetPixel", &WrappedTex::GetPixel)
      .def(luabind::tostring(luabind::const_self))
  ];
}
