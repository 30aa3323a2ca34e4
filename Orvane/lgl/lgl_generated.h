// What tools/lgl_generate.py makes from gl_table.txt.
#pragma once

#include <lua.hpp>

#include "Orvane/lgl/lgl_enums.h"

namespace lgl {

// The 236 wrappers in ASCII order of their names, closed by a null entry.
const luaL_Reg* GeneratedFunctions();
// The 498 enum names in ASCII order.
const EnumEntry* GeneratedEnums(int* count);

}  // namespace lgl
