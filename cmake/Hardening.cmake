# Release builds take the hardening flags Debian builds its own packages with,
# as dpkg-buildflags gives them with every hardening feature on (fortified
# library calls, stack protector, format checks, read-only relocations bound at
# start-up). The build type still decides optimisation and debugging
# information, and the debugging information keeps the sources' real paths
# (the file-prefix map is for reproducible packages, whose programs are
# stripped anyway). Sanitizer and fuzzing builds go without: fortified calls
# hide accesses from the sanitizers.
option(ZORVANE_HARDENING "Release builds take Debian's hardening flags (dpkg-buildflags)" ON)

set(zv_release_types Release RelWithDebInfo MinSizeRel)
if(NOT ZORVANE_HARDENING OR ZORVANE_SANITIZE OR ZORVANE_FUZZ
   OR NOT CMAKE_BUILD_TYPE IN_LIST zv_release_types)
  message(STATUS "Hardening flags: off")
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(STATUS "Hardening flags: off (dpkg-buildflags not found: install dpkg-dev)")
  return()
endif()

set(zv_flags_of_CPPFLAGS CMAKE_CXX_FLAGS)
set(zv_flags_of_CXXFLAGS CMAKE_CXX_FLAGS)
set(zv_flags_of_LDFLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_SHARED_LINKER_FLAGS CMAKE_MODULE_LINKER_FLAGS)
set(zv_hardening)
foreach(kind LDFLAGS CXXFLAGS CPPFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g[0-9]*|ffile-prefix-map=.*)$")
  list(JOIN flags " " flags)
  foreach(variable IN LISTS zv_flags_of_${kind})
    # Before the user's own, which still have the last word.
    set(${variable} "${flags} ${${variable}}")
  endforeach()
  string(APPEND zv_hardening " ${flags}")
endforeach()
message(STATUS "Hardening flags:${zv_hardening}")
