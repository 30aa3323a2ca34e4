# luabind, compiled from Debian's source package against LuaJIT as a static
# library. The source is fetched by dev.sh into a cache folder, never committed.
if(NOT EXISTS "${ORVANE_LUABIND_SOURCE}/luabind/luabind.hpp"
   OR NOT EXISTS "${ORVANE_LUABIND_SOURCE}/debian/changelog")
  message(FATAL_ERROR "luabind source not found in ${ORVANE_LUABIND_SOURCE}: run ./dev.sh")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/patched_copy.cmake")

# The build compiles a patched copy; the cache stays as fetched. Each
# patch's header says what it changes and where its approach comes from.
# luabind-close-order.patch: lua_close destroys luabind's own functions and
# classes in the same finaliser rounds as the script's objects, whose
# finalisers may still call them; the patch lets the host queue their
# destruction until the script's last finaliser has run. Once it has
# destroyed them, the calls from Lua that would reach them (a bound
# function, a class's constructor and table, `class`, an instance's
# operators) raise "the game is closing"; an instance's own __index and
# __newindex, property() and super's callback reach none of it.
# luabind-refused-argument.patch: a call that no overload takes keeps which
# argument the nearest overload refused and what that parameter's type is, so
# the host can raise Lua's own "bad argument" error where the call failed.
set(LUABIND_PATCHES "${CMAKE_SOURCE_DIR}/tools/luabind-close-order.patch"
                    "${CMAKE_SOURCE_DIR}/tools/luabind-refused-argument.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${LUABIND_PATCHES} "${ORVANE_LUABIND_SOURCE}/debian/changelog" "${ORVANE_DEBIAN_SOURCES}")
set(LUABIND_COPY "${CMAKE_BINARY_DIR}/luabind-source")
# Keyed on what the source holds, not where it lies: another version fetched
# to the same folder gets a fresh copy and patch.
file(GLOB_RECURSE luabind_source_files RELATIVE "${ORVANE_LUABIND_SOURCE}"
     "${ORVANE_LUABIND_SOURCE}/luabind/*" "${ORVANE_LUABIND_SOURCE}/src/*")
list(SORT luabind_source_files)
set(luabind_hashes "")
foreach(source_file IN LISTS luabind_source_files "build_information.hpp.cmake_in")
  file(SHA256 "${ORVANE_LUABIND_SOURCE}/${source_file}" source_hash)
  string(APPEND luabind_hashes "${source_file} ${source_hash}\n")
endforeach()
foreach(luabind_patch IN LISTS LUABIND_PATCHES)
  file(SHA256 "${luabind_patch}" luabind_patch_hash)
  string(APPEND luabind_hashes " ${luabind_patch_hash}")
endforeach()
string(SHA256 luabind_copy_id "${luabind_hashes}")
patched_copy("${ORVANE_LUABIND_SOURCE}" "${LUABIND_COPY}" "${luabind_copy_id}" "${LUABIND_PATCHES}"
             luabind src build_information.hpp.cmake_in)

file(GLOB LUABIND_SOURCES "${LUABIND_COPY}/src/*.cpp")
set(LUABIND_GENERATED "${CMAKE_BINARY_DIR}/luabind-generated")
configure_file("${LUABIND_COPY}/build_information.hpp.cmake_in"
               "${LUABIND_GENERATED}/luabind/build_information.hpp")

add_library(luabind STATIC ${LUABIND_SOURCES})
target_include_directories(luabind SYSTEM PUBLIC "${LUABIND_COPY}" "${LUABIND_GENERATED}")
target_link_libraries(luabind PUBLIC luajit Boost::headers ${CMAKE_DL_LIBS})
target_compile_options(luabind PRIVATE -w)

# luabind's headers take seconds to parse. The units of `target` that reach
# them, directly or through a header of ours, share them precompiled; the
# others would only pay for loading them.
function(luabind_precompiled_headers target)
  if(NOT ORVANE_PRECOMPILED_HEADERS)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  file(GLOB_RECURSE our_headers "${PROJECT_SOURCE_DIR}/Orvane/*.h")
  # Our headers that reach luabind, found until a round adds none.
  set(reaching "<luabind/")
  set(found "")
  set(grown TRUE)
  while(grown)
    set(grown FALSE)
    foreach(header IN LISTS our_headers)
      if(header IN_LIST found)
        continue()
      endif()
      file(READ "${header}" text)
      foreach(pattern IN LISTS reaching)
        string(FIND "${text}" "${pattern}" at)
        if(NOT at EQUAL -1)
          list(APPEND found "${header}")
          file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${header}")
          list(APPEND reaching "\"${name}\"")
          set(grown TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  foreach(source IN LISTS sources)
    file(READ "${source}" text)
    set(uses FALSE)
    foreach(pattern IN LISTS reaching)
      string(FIND "${text}" "${pattern}" at)
      if(NOT at EQUAL -1)
        set(uses TRUE)
        break()
      endif()
    endforeach()
    if(NOT uses)
      set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE <lua.hpp> <luabind/luabind.hpp>)
endfunction()
