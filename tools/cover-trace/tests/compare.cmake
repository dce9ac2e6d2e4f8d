# Runs the tool with ARGS and compares its output with the EXPECTED file.
execute_process(COMMAND ${TOOL} ${ARGS} OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cover-trace failed (${status}):\n${output}")
endif()
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "cover-trace output differs from ${EXPECTED}:\n${output}")
endif()
