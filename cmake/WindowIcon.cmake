# The window's icon: the ship the asset generator draws for the desktop,
# compiled into the SDL host as RGBA bytes (the host reads no image files).
if(TARGET zv_host_sdl)
  add_executable(zorvane-window-icon ${CMAKE_SOURCE_DIR}/cmake/WindowIcon.cpp)
  target_link_libraries(zorvane-window-icon PRIVATE zv_assetgen)
  zv_use_host(zorvane-window-icon zv_host_headless)
  set(ZV_WINDOW_ICON ${CMAKE_BINARY_DIR}/generated/WindowIcon.h)
  add_custom_command(
    OUTPUT ${ZV_WINDOW_ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND zorvane-window-icon 64 ${ZV_WINDOW_ICON}
    DEPENDS zorvane-window-icon
    COMMENT "Drawing the window's icon"
    VERBATIM)
  target_sources(zv_host_sdl PRIVATE ${ZV_WINDOW_ICON})
  target_include_directories(zv_host_sdl PRIVATE ${CMAKE_BINARY_DIR}/generated)
endif()
