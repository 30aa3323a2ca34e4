# patched_copy(SOURCE DEST KEY PATCHES ITEMS...): copies the ITEMS of a fetched
# source to DEST and applies our PATCHES (a list) there in order, anew whenever
# KEY changes; the fetched source stays as it is.
function(patched_copy source dest key patches)
  if(EXISTS "${dest}/${key}")
    return()
  endif()
  file(REMOVE_RECURSE "${dest}")
  set(items "")
  foreach(item IN LISTS ARGN)
    list(APPEND items "${source}/${item}")
  endforeach()
  file(COPY ${items} DESTINATION "${dest}")
  # No fuzz: a hunk that no longer fits exactly fails here instead of
  # landing somewhere else.
  foreach(patch IN LISTS patches)
    execute_process(COMMAND patch -p1 --forward --quiet --fuzz=0 -i "${patch}"
                    WORKING_DIRECTORY "${dest}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      get_filename_component(name "${patch}" NAME)
      message(FATAL_ERROR "${name} does not apply to ${source}")
    endif()
  endforeach()
  file(TOUCH "${dest}/${key}")
endfunction()
