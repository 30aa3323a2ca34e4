# AddressSanitizer (with leak detection) and UBSan over every target of the
# project. Every executable gets the run-time defaults of default_options.cpp
# linked in, so tests, the programs they start and dovrik itself run with the
# suppressions however they are started.
#
# LuaJIT is built in GC64 mode: it needs no memory below 2 GB, so
# AddressSanitizer keeps its usual layout and options. It is compiled without
# the sanitizers, its heap taken from malloc (tools/luajit.cmake).
#
# Alignment is not checked: luabind places its object_rep, aligned to 16
# bytes, in Lua userdata that LuaJIT aligns to 8, in its own sources and in
# its headers compiled into ours, and gcc's UBSan run time honours no
# suppression for it. x86-64 loads such data unaligned without harm.
set(ORVANE_SANITIZERS -fsanitize=address,undefined -fno-sanitize=alignment
    -fno-sanitize-recover=undefined)
# -O1, the sanitizers' usual level: full traces, and far quicker to build.
# -g1 keeps what reports and suppressions read (function names, inlined
# frames included, and line tables) and drops the types and variables only a
# debugger wants, which cost a quarter of the build; the sanitizers describe
# stack and global objects from their own instrumentation, not from DWARF.
# At that level gcc 12 also warns of maybe-uninitialised members inside
# <regex> (std::function in its _State, moved where the sanitizers' checks
# hide that it was set), in every test that uses std::regex: the plain build,
# at -O2 and without them, keeps the warning for our own code.
add_compile_options(${ORVANE_SANITIZERS} -fno-omit-frame-pointer -O1 -g1 -Wno-maybe-uninitialized)
add_link_options(${ORVANE_SANITIZERS})

# The status a sanitizer report ends a process with: neither success nor
# the engine's failure status 1. Tests that run a program read it too.
add_compile_definitions(ORVANE_SANITIZER_EXIT_CODE=23)

add_library(orvane_sanitizer_defaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/default_options.cpp")
target_compile_definitions(orvane_sanitizer_defaults PRIVATE
  "ORVANE_SANITIZER_DIR=\"${CMAKE_CURRENT_LIST_DIR}\"")
link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:orvane_sanitizer_defaults>")
