# The Debian source packages the build compiles: the version a fetched
# source holds, and the version our patches were made for.
set(ORVANE_DEBIAN_SOURCES "${CMAKE_CURRENT_LIST_DIR}/debian-sources.txt")

# debian_source_version(SOURCE OUT_NAME OUT_VERSION): the package and version
# of a fetched source, from its changelog's first line.
function(debian_source_version source out_name out_version)
  set(changelog "${source}/debian/changelog")
  if(EXISTS "${changelog}")
    file(STRINGS "${changelog}" head LIMIT_COUNT 1)
  else()
    set(head "")
  endif()
  if(NOT head MATCHES "^([^ ]+) \\(([^)]+)\\)")
    message(FATAL_ERROR "No version in ${changelog}")
  endif()
  set(${out_name} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${out_version} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# pinned_debian_version(NAME OUT_VERSION): the version of Debian's source
# package NAME that our patches were made for.
function(pinned_debian_version name out_version)
  file(STRINGS "${ORVANE_DEBIAN_SOURCES}" lines REGEX "^${name} ")
  if(NOT lines MATCHES "^${name} ([^ ]+)$")
    message(FATAL_ERROR "No version of ${name} in ${ORVANE_DEBIAN_SOURCES}")
  endif()
  set(${out_version} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# patched_copy(SOURCE DEST KEY PATCHES ITEMS...): copies the ITEMS of a fetched
# source to DEST and applies our PATCHES (a list) there in order, anew whenever
# KEY changes; the fetched source stays as it is.
function(patched_copy source dest key patches)
  if(EXISTS "${dest}/${key}")
    return()
  endif()
  debian_source_version("${source}" name found)
  pinned_debian_version("${name}" pinned)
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
      get_filename_component(patch_name "${patch}" NAME)
      set(why " (${name} ${found}, the version our patches were made for).")
      if(NOT found STREQUAL pinned)
        set(why ". Our patches were made for ${name} ${pinned}, and this source is ${name} \
${found}: fetch ${pinned} (./dev.sh fetches it while Debian serves it), or port the \
patches to ${found} (each applies with patch -p1 --fuzz=0 and ./dev.sh test passes), then \
write ${found} in ${ORVANE_DEBIAN_SOURCES}.")
      endif()
      message(FATAL_ERROR "${patch_name} does not apply to ${source}${why}")
    endif()
  endforeach()
  if(NOT found STREQUAL pinned)
    message(WARNING "Our patches were made for ${name} ${pinned} and applied to ${found} in \
${source}; ./dev.sh test tells whether they still do what they did.")
  endif()
  file(TOUCH "${dest}/${key}")
endfunction()
