# AddressSanitizer (with leak detection) and UBSan over every target of the
# project. Every executable gets the run-time defaults of default_options.cpp
# linked in, so tests, the programs they start and dovrik itself run with the
# suppressions however they are started.
# Recoverable checks, so that suppressions apply; halt_on_error makes each one fatal.
set(ORVANE_SANITIZERS -fsanitize=address,undefined)
add_compile_options(${ORVANE_SANITIZERS} -fno-omit-frame-pointer)
add_link_options(${ORVANE_SANITIZERS})

add_library(orvane_sanitizer_defaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/default_options.cpp")
target_compile_definitions(orvane_sanitizer_defaults PRIVATE
  "ORVANE_SANITIZER_DIR=\"${CMAKE_CURRENT_LIST_DIR}\"")
link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:orvane_sanitizer_defaults>")
