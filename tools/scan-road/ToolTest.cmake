# Runs scan-road twice on the ring sample against a fresh session of the
# loopback platform holding the scan-road fixture: the first run resolves the
# paired code with both cover files, the second shows the stored scan first
# and downloads neither file again; the printed scripts then run in the
# container page under jsdom. Then runs it a few times on many pictures of a
# code the platform does not know.
# Called with -DTOOL -DNODE -DPEER_DIR -DPEERS -DSAMPLE -DCONTAINER -DWORK.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{HALVANE_HOME} ${WORK}/home)
file(READ ${PEER_DIR}/port port)
string(STRIP "${port}" port)
string(RANDOM LENGTH 12 ALPHABET abcdefghijklmnopqrstuvwxyz session)
set(control http://127.0.0.1:${port}/control/${session})
execute_process(COMMAND ${NODE} -e
  "fetch('${control}/load', {method: 'POST', body: JSON.stringify({fixture: 'scan-road'})}).then((r) => process.exit(r.ok ? 0 : 1))"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not load the scan-road fixture")
endif()
set(base "http://%@localhost:${port}/s/${session}/")

function(scan_road out)
  execute_process(COMMAND ${TOOL} --base ${base} ${SAMPLE} OUTPUT_VARIABLE printed RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scan-road: exit ${rc}\n${printed}")
  endif()
  set(${out} "${printed}" PARENT_SCOPE)
endfunction()

function(count_requests path out)
  file(DOWNLOAD ${control}/requests ${WORK}/requests.json STATUS status)
  file(READ ${WORK}/requests.json requests)
  string(REGEX MATCHALL "\"path\":\"${path}\"" found "${requests}")
  list(LENGTH found n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

set(digests "cover template 730b499d4a6741f804e124fed465ccdf design 0ffec1d44bf1ac99d21f39a06331f1e9")
scan_road(first)
if(NOT first MATCHES "code 4abcdefgh\n  resolve\n(  ${digests}\n)?  delegate: thing rq:thing:1 fromCache false\n"
   OR NOT first MATCHES "\n  ${digests}\n"
   OR NOT first MATCHES "script: setCoverContent\\('4abcdefgh'"
   OR NOT first MATCHES "history: event [0-9A-F-]+ date [0-9]+ picture [^\n]+/quorbs/[0-9A-F-]+\\.png\n")
  message(FATAL_ERROR "first run printed:\n${first}")
endif()
file(WRITE ${WORK}/first.txt "${first}")

scan_road(second)
# The stored scan's cover and the delegate's call for it come on different
# queues, so the cover line may stand anywhere after "resolve"; the stored
# scan is heard of before the fresh answer.
if(NOT second MATCHES "code 4abcdefgh\n  resolve\n"
   OR NOT second MATCHES "delegate: thing rq:thing:1 fromCache true\n(  [^\n]*\n)?  delegate: thing rq:thing:1 fromCache false\n"
   OR NOT second MATCHES "\n  ${digests}\n")
  message(FATAL_ERROR "second run printed:\n${second}")
endif()
count_requests("/files/cover-template.html" templates)
count_requests("/files/cover-design.json" designs)
if(NOT templates EQUAL 1 OR NOT designs EQUAL 1)
  message(FATAL_ERROR "cover files asked for ${templates} and ${designs} times")
endif()

execute_process(COMMAND ${NODE} ${PEERS}/check-cover-page.mjs --road ${WORK}/first.txt ${CONTAINER} 4abcdefgh
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the container page check failed: ${out}${err}")
endif()

# Many pictures filmed for a platform that knows no code: every frame
# resolves its tag again, so frames are still on their way when the tool
# stops its camera. Each run ends cleanly: the sanitizer build reports a frame
# that reaches what the program's exit has freed (or hangs on that report).
file(MAKE_DIRECTORY ${WORK}/many)
foreach(n RANGE 1 20)
  file(COPY_FILE ${SAMPLE} ${WORK}/many/picture-${n}.png)
endforeach()
file(GLOB pictures ${WORK}/many/*.png)
foreach(attempt RANGE 1 3)
  set(ENV{HALVANE_HOME} ${WORK}/many-home-${attempt})
  execute_process(COMMAND ${TOOL} --base http://%@localhost:${port}/s/${session}-unknown/ --frames 2 ${pictures}
                  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0 OR err MATCHES "Sanitizer|runtime error")
    message(FATAL_ERROR "scan-road on many pictures, run ${attempt}: exit ${rc}\n${err}")
  endif()
endforeach()
