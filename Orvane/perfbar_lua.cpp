// The frame-time bars as the script sees them: Perfbar_Set and the class
// Perfbar_Init, whose objects wait for the kill list once Lua lets go.
#include <lua.hpp>
#include <luabind/luabind.hpp>

#include "Orvane/perfbar.h"
#include "Orvane/script/script_args.h"
#include "Orvane/script/script_frames.h"

luabind::scope PerfbarSetBinding() { return luabind::def("Perfbar_Set", &Perfbar_Set); }

luabind::scope PerfbarInitBinding() {
  return luabind::class_<PerfBarManager, DontKillMeBro<PerfBarManager>>("Perfbar_Init")
      .def(luabind::constructor<float, float, float>())
      .def("Destroy", &PerfBarManager::Destroy);
}
