# Runs a console session through ui-shell and checks its output, in order.
# CASE picks the session: "basic" (screens, alerts, back) or "widgets" (a
# form, a picker, a list and a pager).
if(CASE STREQUAL "widgets")
  set(session "tap Form\ntype email a@b.c\ntype Password secret\ntap Photo\npick photo.jpg\nback\ntap List\ntap Row 3\nswipe Row 2\ntap Delete\nback\ntap Pager\nswipe left\nquit\n")
  set(expected
    "push SampleFormScreen \"Form\""
    "type email \"a@b.c\""
    "field \"Email\" text=\"a@b.c\" (editing) id=email"
    "type Password \"••••••\""
    "field \"Password\" text=\"••••••\" (secure) (editing)"
    "present ImagePickerController"
    "pick photo.jpg"
    "dismiss ImagePickerController"
    "  image\n  button \"Photo\""
    "push SampleRowsScreen \"List\""
    "tap Row 3"
    "picked Row 3"
    "swipe Row 2: Delete"
    "section 0 rows=20"
    "row 2 (selected) (checked)\n        label \"Row 3\""
    "tap Delete"
    "push SamplePagerScreen \"Pager\""
    "swipe left"
    "label \"Page 2\"\n  pages 2/3"
    "terminated")
else()
  set(session "screen\ntap Details\ntap Nothing\ntap Delete\ntap Cancel\nback\nquit\n")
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
endif()
file(WRITE ${WORK}/session-${CASE}.txt "${session}")
# From the tool's folder, where the sample picture is.
execute_process(COMMAND ${SHELL} INPUT_FILE ${WORK}/session-${CASE}.txt WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ui-shell exited with ${rc}: ${err}")
endif()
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
