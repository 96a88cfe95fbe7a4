# The browser build, configured with Debian's emscripten (web/build.sh does
# it all: `emcmake cmake -S . -B build/web`, then build). The page is
# index.html, zorvane.js, zorvane.wasm and zorvane.data in the build folder,
# with its icons, manifest.webmanifest and the service worker sw.js: static
# files that any web server can serve, the first four beside a gzip copy
# (FILE.gz) for servers that send those as they are (web/serve.py, which
# ./setup.sh web runs).
include(ExternalProject)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The page carries no debug information: it is downloaded on every visit.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG")

# data.lib is drawn and packed by the native tools, in a build of their own
# inside this one; zorvane-headless and zorvane-lib come along for the tests.
# ZORVANE_NATIVE_BUILD names a native build of this tree to take them from
# instead (CI's test build, which has them already); that build's own
# settings are left as they are, and only the tools are brought up to date.
set(ZORVANE_NATIVE_BUILD "" CACHE PATH "A native build of this tree whose tools to use")
set(zv_native_targets data_lib zorvane-headless zorvane-lib zorvane-assets)
if(ZORVANE_NATIVE_BUILD)
  get_filename_component(ZV_NATIVE_DIR ${ZORVANE_NATIVE_BUILD} ABSOLUTE)
  if(NOT EXISTS ${ZV_NATIVE_DIR}/CMakeCache.txt)
    message(FATAL_ERROR "ZORVANE_NATIVE_BUILD: ${ZV_NATIVE_DIR} is not a configured build")
  endif()
  file(STRINGS ${ZV_NATIVE_DIR}/CMakeCache.txt zv_native_generator REGEX "^CMAKE_GENERATOR:")
  if(CMAKE_GENERATOR MATCHES "Makefiles" AND zv_native_generator MATCHES "Makefiles")
    set(zv_native_build $(MAKE) -C ${ZV_NATIVE_DIR} ${zv_native_targets}) # shares this build's jobs
  else()
    set(zv_native_build ${CMAKE_COMMAND} --build ${ZV_NATIVE_DIR} --target ${zv_native_targets})
  endif()
  add_custom_target(zv_native
    COMMAND ${zv_native_build}
    BYPRODUCTS ${ZV_NATIVE_DIR}/data.lib ${ZV_NATIVE_DIR}/zorvane-headless
               ${ZV_NATIVE_DIR}/zorvane-assets
    COMMENT "Bringing the native tools in ${ZV_NATIVE_DIR} up to date" VERBATIM)
else()
  set(ZV_NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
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
    BUILD_BYPRODUCTS ${ZV_NATIVE_DIR}/data.lib ${ZV_NATIVE_DIR}/zorvane-headless
                     ${ZV_NATIVE_DIR}/zorvane-assets)
endif()

file(GLOB zv_web_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/assets/*.cpp
  ${CMAKE_SOURCE_DIR}/transitions/*.cpp ${CMAKE_SOURCE_DIR}/world/*.cpp
  ${CMAKE_SOURCE_DIR}/hud/*.cpp ${CMAKE_SOURCE_DIR}/shell/*.cpp)
# The mix written to a file is the headless host's (--audio); the page has none.
list(FILTER zv_web_sources EXCLUDE REGEX "/platform/MixDown\\.cpp$")
# The web host, what every host shares (the script language among it), the
# replays, which the platform calls, and the page's own side of the hall of
# fame (HallWeb.cpp, over the client's files).
file(GLOB zv_web_host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/*.cpp
     ${CMAKE_SOURCE_DIR}/platform/host/web/*.cpp ${CMAKE_SOURCE_DIR}/platform/replay/*.cpp)
add_executable(zorvane ${zv_web_sources} ${zv_web_host_sources} web/compat.cpp
                       ${CMAKE_SOURCE_DIR}/platform/hall/HallWeb.cpp
                       ${CMAKE_SOURCE_DIR}/platform/hall/HallFiles.cpp)
target_include_directories(zorvane PRIVATE ${CMAKE_SOURCE_DIR})
# The kept world table is read as in a window, with the same header-only JSON
# library: only its own folder is copied in, not the system's headers.
find_path(ZV_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${ZV_NLOHMANN_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/zv_include)
target_include_directories(zorvane SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/zv_include)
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
  # (SHELL: keeps the second --pre-js, which CMake would fold into the first.)
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  # The hall of fame's side: games sent to the hall the page came from, replays watched.
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/hall.js"
  --preload-file ${ZV_NATIVE_DIR}/data.lib@/zorvane/data.lib)
set_property(TARGET zorvane APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/pre.js
                                                         ${CMAKE_SOURCE_DIR}/web/hall.js
                                                         ${ZV_NATIVE_DIR}/data.lib)
add_dependencies(zorvane zv_native)
configure_file(web/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)
# The compressed copies: the program's three files are written together.
set(zv_site ${CMAKE_BINARY_DIR})
add_custom_command(OUTPUT ${zv_site}/zorvane.js.gz ${zv_site}/zorvane.wasm.gz ${zv_site}/zorvane.data.gz
  COMMAND gzip -9 -n -k -f zorvane.js zorvane.wasm zorvane.data
  DEPENDS zorvane WORKING_DIRECTORY ${zv_site} VERBATIM)
add_custom_command(OUTPUT ${zv_site}/index.html.gz
  COMMAND gzip -9 -n -k -f index.html
  DEPENDS ${zv_site}/index.html WORKING_DIRECTORY ${zv_site} VERBATIM)
add_custom_target(compressed ALL DEPENDS ${zv_site}/zorvane.js.gz ${zv_site}/zorvane.wasm.gz
                                         ${zv_site}/zorvane.data.gz ${zv_site}/index.html.gz)

# The page's icons: the ship, as the desktop's icon draws it, for the tab
# and for the installed app.
set(zv_icons ${CMAKE_BINARY_DIR}/favicon.png)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/favicon.png
  COMMAND ${ZV_NATIVE_DIR}/zorvane-assets --icon 64 ${CMAKE_BINARY_DIR}/favicon.png
  DEPENDS zv_native ${ZV_NATIVE_DIR}/zorvane-assets
  COMMENT "Drawing the page's icon" VERBATIM)
foreach(size 48 96 144 192 512)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icon-${size}.png
    COMMAND ${ZV_NATIVE_DIR}/zorvane-assets --icon ${size} ${CMAKE_BINARY_DIR}/icon-${size}.png
    DEPENDS zv_native ${ZV_NATIVE_DIR}/zorvane-assets VERBATIM)
  list(APPEND zv_icons ${CMAKE_BINARY_DIR}/icon-${size}.png)
endforeach()
add_custom_target(favicon ALL DEPENDS ${zv_icons})
configure_file(web/manifest.webmanifest ${CMAKE_BINARY_DIR}/manifest.webmanifest COPYONLY)

# The service worker keeps the page for a visit without the network; its
# cache is named by what the page's files hold, so a new build replaces it.
# The app's icons are not kept: the system takes its own copy as the page is
# installed, and they would make the first visit a quarter megabyte longer.
set(zv_offline index.html zorvane.js zorvane.wasm zorvane.data favicon.png manifest.webmanifest)
add_custom_command(OUTPUT ${zv_site}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${zv_site} -DTEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js
          "-DFILES=${zv_offline}" -P ${CMAKE_SOURCE_DIR}/web/sw.cmake
  DEPENDS zorvane ${zv_site}/zorvane.js ${zv_site}/zorvane.wasm ${zv_site}/zorvane.data
          ${zv_icons} ${zv_site}/index.html ${zv_site}/manifest.webmanifest
          ${CMAKE_SOURCE_DIR}/web/sw.js ${CMAKE_SOURCE_DIR}/web/sw.cmake
  COMMENT "Writing the page's service worker" VERBATIM)
add_custom_target(service_worker ALL DEPENDS ${zv_site}/sw.js)

if(ZORVANE_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
