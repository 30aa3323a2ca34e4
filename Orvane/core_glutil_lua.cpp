// The GL object classes as Lua globals: a constructor and get, nothing else.
#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <string>

#include "Orvane/core_glutil.h"
#include "Orvane/script/script_args.h"

// Registers the six GlObject aliases under their own names; when Lua collects one, its destructor
// only queues the GL name for FlushPendingGlDeletes.
void RegisterGlObjects(lua_State* L) {
  using luabind::class_;
  using luabind::constructor;
  // Only GlShader's constructor takes the kind string, as CreateGlName fails a CHECK for shaders;
  // get gives 0 if no context existed at construction.
  luabind::module(L)[
    class_<GlListID>("GlListID")
      .def(constructor<>())
      .def("get", &GlListID::get),
    class_<GlShader>("GlShader")
      .def(constructor<const std::string&>())
      .def("get", &GlShader::get),
    class_<GlProgram>("GlProgram")
      .def(constructor<>())
      .def("get", &GlProgram::get),
    class_<GlFramebuffer>("GlFramebuffer")
      .def(constructor<>())
      .def("get", &GlFramebuffer::get),
    class_<GlRenderbuffer>("GlRenderbuffer")
      .def(constructor<>())
      .def("get", &GlRenderbuffer::get),
    class_<GlTexture>("GlTexture")
      .def(constructor<>())
      .def("get", &GlTexture::get)
  ];
}
