# The browser build, configured with Debian's emscripten (web/build.sh does
# it all: `emcmake cmake -S . -B build/web`, then build). The page is
# index.html, zorvane.js, zorvane.wasm and zorvane.data in the build folder:
# static files that any web server can serve.
include(ExternalProject)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The page carries no debug information: it is downloaded on every visit.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG")

# data.lib is drawn and packed by the native tools, in a build of their own
# inside this one; zorvane-headless and zorvane-lib come along for the tests.
set(ZV_NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
set(zv_native_targets data_lib zorvane-headless zorvane-lib)
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(zv_native_build $(MAKE) ${zv_native_targets}) # shares this build's jobs
else()
  set(zv_native_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${zv_native_targets})
endif()
ExternalProject_Add(zv_native
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${ZV_NATIVE_DIR}
  CMAKE_ARGS -DZORVANE_TESTS=OFF -DZORVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  BUILD_COMMAND ${zv_native_build}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${ZV_NATIVE_DIR}/data.lib ${ZV_NATIVE_DIR}/zorvane-headless)

file(GLOB zv_web_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/assets/*.cpp
  ${CMAKE_SOURCE_DIR}/transitions/*.cpp ${CMAKE_SOURCE_DIR}/world/*.cpp
  ${CMAKE_SOURCE_DIR}/hud/*.cpp ${CMAKE_SOURCE_DIR}/shell/*.cpp)
# The seam's own sources but the other hosts and what only the headless host uses.
file(GLOB zv_web_host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/*.cpp)
list(FILTER zv_web_host_sources EXCLUDE REGEX "/(host_sdl|host_headless|autopilot)\\.cpp$")
add_executable(zorvane ${zv_web_sources} ${zv_web_host_sources} web/compat.cpp
                       ${CMAKE_SOURCE_DIR}/platform/hall/HallOff.cpp)
target_include_directories(zorvane PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(zorvane PRIVATE ZORVANE_VERSION="${PROJECT_VERSION}")
# The game's errors are exceptions thrown out of its loops.
target_compile_options(zorvane PRIVATE -fexceptions -include ${CMAKE_SOURCE_DIR}/web/compat.h)
target_link_options(zorvane PRIVATE
  -fexceptions
  # The game's loops block; the host hands the browser its turn from inside them.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS
  -lidbfs.js
  --pre-js ${CMAKE_SOURCE_DIR}/web/pre.js
  --preload-file ${ZV_NATIVE_DIR}/data.lib@/zorvane/data.lib)
set_property(TARGET zorvane APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/pre.js
                                                         ${ZV_NATIVE_DIR}/data.lib)
add_dependencies(zorvane zv_native)
configure_file(web/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)

if(ZORVANE_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
