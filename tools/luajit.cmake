# LuaJIT, built from Debian's source package with patches of ours as a static
# library that dovrik and the test programs link. The source is fetched by
# dev.sh into a cache folder, never committed. Each patch's header says what
# it changes and where its approach comes from.
#
# luajit-trace-exit-gc.patch: a finaliser that fails in the collector step
# at the exit of a compiled trace made LuaJIT unwind through its own exit
# handler and crash; the patch protects that step and raises the error from
# the interpreter, where the script's pcall takes it.
# luajit-c-stack.patch: calls from C into Lua (a gsub or sort callback,
# coroutine.resume, lua_call and lua_pcall, metamethods called from C) nest
# on the C stack, which recursion through them overflowed; the patch bounds
# their nesting at 200, as Lua 5.1 does, with the error "C stack overflow",
# and raises it too where the thread's C stack has less than 256 KiB left: at
# those calls, in the parser's recursion and where an FFI callback enters Lua.
# luajit-stack-overflow.patch: a stack overflow at the exit of a compiled
# trace was raised with another function's PC, which an error handler's
# traceback faulted on, and often without calling the handler at all; the
# patch raises every stack overflow from whole frames, located at the call,
# with the room past the limit that the handler is promised, and runs no
# finalizer in that room, where it could fail and be lost.
# luajit-collector-hold.patch: holding the collector and giving it back its
# threshold as it was, which the standard API cannot, so that a hold adds no
# collector steps.
# luajit-async-hook.patch: luaJIT_sethook_async, lua_sethook for a signal
# handler that stops the script: its hook also runs inside a finaliser and
# while the state closes, where LuaJIT holds hooks off. Compiled code checks
# for it because LuaJIT is built with its own LUAJIT_ENABLE_CHECKHOOK: every
# trace, and every turn of a compiled loop, reads the hook mask once and
# leaves for the interpreter while a line or count hook is set; on classic
# benchmark programs that is 7% more instructions on average (up to 17%)
# and little time, as the patch's table gives. Compiled code would leave at
# every turn under a script's own such hook, so the patch holds the JIT off
# and flushes what it compiled while one is set: the hooked code runs as it
# does after jit.off(). It also mends that build's loops over pairs, which
# compiled to the check alone and never ended.
# luajit-finaliser-errors.patch: luaJIT_close_reporting, lua_close with a
# callback for each error a finaliser raises while the state closes, which
# lua_close drops, given with the finaliser that raised it; the engine logs
# them. And luaJIT_set_memory_error_hook, called where "not enough memory"
# is raised, while the stack still shows where the script was: that error
# has no position and runs no handler.
if(NOT EXISTS "${ORVANE_LUAJIT_SOURCE}/src/luajit.h"
   OR NOT EXISTS "${ORVANE_LUAJIT_SOURCE}/debian/changelog")
  message(FATAL_ERROR "LuaJIT source not found in ${ORVANE_LUAJIT_SOURCE}: run ./dev.sh")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/patched_copy.cmake")

set(LUAJIT_PATCHES "${CMAKE_SOURCE_DIR}/tools/luajit-trace-exit-gc.patch"
                   "${CMAKE_SOURCE_DIR}/tools/luajit-c-stack.patch"
                   "${CMAKE_SOURCE_DIR}/tools/luajit-stack-overflow.patch"
                   "${CMAKE_SOURCE_DIR}/tools/luajit-collector-hold.patch"
                   "${CMAKE_SOURCE_DIR}/tools/luajit-async-hook.patch"
                   "${CMAKE_SOURCE_DIR}/tools/luajit-finaliser-errors.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${LUAJIT_PATCHES} "${ORVANE_LUAJIT_SOURCE}/debian/changelog" "${ORVANE_DEBIAN_SOURCES}")

# The sanitizer build hands LuaJIT's heap to the system allocator, so that
# AddressSanitizer sees our code reach a collected object and LeakSanitizer a
# state never closed. LuaJIT itself stays uninstrumented: its interpreter is
# assembler anyway, and its C reads words past the ends of strings on purpose.
set(LUAJIT_XCFLAGS "-DLUAJIT_ENABLE_CHECKHOOK")
if(ORVANE_SANITIZE)
  string(APPEND LUAJIT_XCFLAGS " -DLUAJIT_USE_SYSMALLOC")
endif()

# The patched copy is keyed on Debian's version of the source (its
# changelog's first line), the patches and the flags: another version fetched
# to the same folder gets a fresh copy, patch and build.
debian_source_version("${ORVANE_LUAJIT_SOURCE}" luajit_package LUAJIT_VERSION)
set(luajit_patch_hashes "")
foreach(luajit_patch IN LISTS LUAJIT_PATCHES)
  file(SHA256 "${luajit_patch}" luajit_patch_hash)
  string(APPEND luajit_patch_hashes " ${luajit_patch_hash}")
endforeach()
string(SHA256 luajit_copy_id "${LUAJIT_VERSION}${luajit_patch_hashes} ${LUAJIT_XCFLAGS}")
set(LUAJIT_COPY "${CMAKE_BINARY_DIR}/luajit-source")
patched_copy("${ORVANE_LUAJIT_SOURCE}" "${LUAJIT_COPY}" "${luajit_copy_id}" "${LUAJIT_PATCHES}"
             src dynasm)

# LuaJIT's own makefile builds it as Debian does (amalgamated, -O2), in the
# copy; $(MAKE) joins the project's make jobs.
if(CMAKE_GENERATOR MATCHES "Make")
  set(luajit_make "$(MAKE)")
else()
  set(luajit_make make)
endif()
set(luajit_cc ${CMAKE_C_COMPILER_LAUNCHER} ${CMAKE_C_COMPILER})
list(JOIN luajit_cc " " luajit_cc)
set(LUAJIT_LIBRARY "${LUAJIT_COPY}/src/libluajit.a")
add_custom_command(
  OUTPUT "${LUAJIT_LIBRARY}"
  COMMAND ${luajit_make} -C "${LUAJIT_COPY}/src" libluajit.a LJCORE_O=ljamalg.o
          BUILDMODE=static "CC=${luajit_cc}" "XCFLAGS=${LUAJIT_XCFLAGS}" CFLAGS=-fPIC
          CCDEBUG=-g CCWARN= E=@:
  DEPENDS "${LUAJIT_COPY}/${luajit_copy_id}"
  COMMENT "Building LuaJIT ${LUAJIT_VERSION}"
  VERBATIM)
add_custom_target(luajit_build DEPENDS "${LUAJIT_LIBRARY}")

add_library(luajit STATIC IMPORTED GLOBAL)
set_target_properties(luajit PROPERTIES
  IMPORTED_LOCATION "${LUAJIT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LUAJIT_COPY}/src"
  INTERFACE_LINK_LIBRARIES "m;${CMAKE_DL_LIBS}")
add_dependencies(luajit luajit_build)
