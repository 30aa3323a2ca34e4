# luabind, compiled from Debian's source package against LuaJIT as a static
# library. The source is fetched by dev.sh into a cache folder, never committed.
if(NOT EXISTS "${ORVANE_LUABIND_SOURCE}/luabind/luabind.hpp")
  message(FATAL_ERROR "luabind source not found in ${ORVANE_LUABIND_SOURCE}: run ./dev.sh")
endif()

file(GLOB LUABIND_SOURCES "${ORVANE_LUABIND_SOURCE}/src/*.cpp")
set(LUABIND_GENERATED "${CMAKE_BINARY_DIR}/luabind-generated")
configure_file("${ORVANE_LUABIND_SOURCE}/build_information.hpp.cmake_in"
               "${LUABIND_GENERATED}/luabind/build_information.hpp")

add_library(luabind STATIC ${LUABIND_SOURCES})
target_include_directories(luabind SYSTEM PUBLIC "${ORVANE_LUABIND_SOURCE}" "${LUABIND_GENERATED}")
target_link_libraries(luabind PUBLIC PkgConfig::LUAJIT Boost::headers ${CMAKE_DL_LIBS})
target_compile_options(luabind PRIVATE -w)
