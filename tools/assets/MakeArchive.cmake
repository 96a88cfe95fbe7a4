# Runs the asset generator when data.lib is missing or older than it.
if(NOT EXISTS "${ARCHIVE}" OR "${GENERATOR}" IS_NEWER_THAN "${ARCHIVE}")
  message(STATUS "Drawing the pictures and sounds into ${ARCHIVE}")
  execute_process(COMMAND "${GENERATOR}" "${ARCHIVE}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorvane-assets failed (${status})")
  endif()
endif()
