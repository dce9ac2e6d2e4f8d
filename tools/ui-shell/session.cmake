# Runs a console session through ui-shell and checks its output, in order.
file(WRITE ${WORK}/session.txt "screen\ntap Details\ntap Nothing\ntap Delete\ntap Cancel\nback\nquit\n")
execute_process(COMMAND ${SHELL} INPUT_FILE ${WORK}/session.txt OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ui-shell exited with ${rc}: ${err}")
endif()
set(expected
  "screen SampleListScreen \"Sample\""
  "bar | Sample |"
  "label \"Three items in the box\""
  "button \"Details\" id=details"
  "tap Details"
  "push SampleDetailsScreen \"Details\""
  "error: nothing to tap named \"Nothing\"; candidates: Sample (back), Edit (disabled), Delete (delete)"
  "tap Delete"
  "sheet \"Delete this item?\": 1. Delete (destructive) 2. Cancel (cancel)"
  "tap Cancel"
  "dismiss AlertController \"Delete this item?\""
  "tap Back"
  "pop SampleDetailsScreen \"Details\""
  "terminated")
set(from 0)
foreach(line IN LISTS expected)
  string(SUBSTRING "${out}" ${from} -1 rest)
  string(FIND "${rest}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing, or out of order: ${line}")
  endif()
  string(LENGTH "${line}" length)
  math(EXPR from "${from} + ${at} + ${length}")
endforeach()
