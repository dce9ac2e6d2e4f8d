# Runs the program `halvane` against the loopback platform (fixture
# platform_peer) with a fresh home, and checks what it prints, what the
# platform received and what it stored. Called with -DHALVANE=<program>
# -DWORK=<scratch folder> -DPEER_DIR=<state folder of the loopback platform>
# -DPHOTO=<a JPEG picture>.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${PEER_DIR}/port port)
string(STRIP "${port}" port)

function(session name)
  set(base "http://%@localhost:${port}/s/${name}/")
  file(WRITE ${WORK}/${name}-info.json
       "{\"CFBundleIdentifier\": \"com.halvane.app\", \"CFBundleShortVersionString\": \"1.0.0\",
         \"CFBundleVersion\": \"1\", \"PLEXA_API_BASE_URL\": \"${base}\"}")
  set(base "${base}" PARENT_SCOPE)
endfunction()

function(expect_line out pattern what)
  string(REGEX MATCH "(^|\n)${pattern}(\n|$)" found "${out}")
  if(NOT found)
    message(FATAL_ERROR "halvane printed no line ${what}:\n${out}")
  endif()
endfunction()

# --- Commands on standard input.
session(halvane-front)
file(WRITE ${WORK}/commands.txt
     "open halvane://pairing?q=abc,w1\n"
     "open halvane://form?id=f1&thingId=t1&tenant=evil.example/\n"
     "open corvane://form?id=f1\n"
     "screen\n"
     "bogus\n"
     # The launch's version check is on its way to the platform; quitting at
     # once may end the program before it leaves.
     "wait 2\n"
     "quit\n")
execute_process(COMMAND ${HALVANE} --info ${WORK}/halvane-front-info.json --home ${WORK}/home
                INPUT_FILE ${WORK}/commands.txt OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "halvane ended with ${rc}:\n${out}")
endif()
string(REGEX MATCH "^[^\n]*" first "${out}")
if(NOT first STREQUAL "halvane 1.0.0 (1) home ${WORK}/home platform ${base}")
  message(FATAL_ERROR "unexpected first line '${first}'")
endif()
expect_line("${out}" "link accepted: halvane://pairing\\?q=abc,w1 -> pairing" "accepting the pairing link")
# Storyboard "Thing" is registered: the pairing link builds its list.
if(out MATCHES "no screen for feature \"pairing\"")
  message(FATAL_ERROR "halvane built no pairing screen:\n${out}")
endif()
expect_line("${out}" "link refused: halvane://form[^\n]* \\(invalidParameter\\(parameter: \"tenant\", [^\n]*\\)\\)"
            "refusing the tenant")
expect_line("${out}" "link refused: corvane://form\\?id=f1 \\(wrong\\)" "refusing the other scheme")
# Without a storyboard "Main" the window has no root; once the app registers
# one, "screen" describes its first screen instead.
if(NOT out MATCHES "\nno root screen\n")
  string(REGEX MATCH "link refused: corvane://form\\?id=f1 \\(wrong\\)\n[^\n]+\n" described "${out}")
  if(NOT described)
    message(FATAL_ERROR "halvane printed no screen:\n${out}")
  endif()
endif()
expect_line("${out}" "error: [^\n]*bogus[^\n]*" "about the bad command")

file(DOWNLOAD http://127.0.0.1:${port}/control/halvane-front/requests ${WORK}/requests.json STATUS status)
file(READ ${WORK}/requests.json requests)
if(NOT requests MATCHES "GetApplicationById" OR NOT requests MATCHES "rq:application#IOS:com.halvane.app")
  message(FATAL_ERROR "the platform saw no GetApplicationById for the app: ${requests}")
endif()
file(READ ${WORK}/home/Library/Preferences/com.halvane.app.json defaults)
if(NOT defaults MATCHES "\"hasBeenLaunchedBeforeFlagapplication\\(_:didFinishLaunchingWithOptions:\\)\": *true")
  message(FATAL_ERROR "the first launch was not recorded: ${defaults}")
endif()

# --- A launch link on the command line journals the same; the input ends at once.
session(halvane-front-link)
file(WRITE ${WORK}/empty.txt "")
execute_process(COMMAND ${HALVANE} --info ${WORK}/halvane-front-link-info.json --home ${WORK}/link-home
                        halvane://pairing?q=abc,w1 fakeScan
                INPUT_FILE ${WORK}/empty.txt OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "halvane with a launch link ended with ${rc}:\n${out}")
endif()
expect_line("${out}" "link accepted: halvane://pairing\\?q=abc,w1 -> pairing" "accepting the launch link")
if(out MATCHES "no screen for feature \"pairing\"")
  message(FATAL_ERROR "halvane built no screen for the launch link:\n${out}")
endif()

# --- The other commands, and the stand-ins' options.
file(WRITE ${WORK}/more.txt "foreground\nlocale fr_FR\nlocale\nopen\nwait 0\nquit\n")
execute_process(COMMAND ${HALVANE} --info ${WORK}/halvane-front-link-info.json --home ${WORK}/link-home
                        --camera ${PHOTO} --photo ${PHOTO} --push-token 0aff
                INPUT_FILE ${WORK}/more.txt OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
string(REGEX MATCHALL "error: [^\n]*" errors "${out}")
if(NOT rc EQUAL 0 OR NOT errors STREQUAL "error: locale takes a language, like fr or fr_FR;error: open takes a link")
  message(FATAL_ERROR "halvane with the other commands: exit ${rc}:\n${out}")
endif()
execute_process(COMMAND ${HALVANE} --camera ${WORK}/no-such-picture.png INPUT_FILE ${WORK}/empty.txt
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 2 OR NOT err MATCHES "^halvane: cannot read camera pictures ${WORK}/no-such-picture.png: ")
  message(FATAL_ERROR "a missing camera picture: exit ${rc}, printed '${err}'")
endif()

# --- A missing Info file.
execute_process(COMMAND ${HALVANE} --info ${WORK}/missing.json --home ${WORK}/home
                INPUT_FILE ${WORK}/empty.txt OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 2 OR NOT err MATCHES "^halvane: cannot read Info file ${WORK}/missing.json: ")
  message(FATAL_ERROR "a missing Info file: exit ${rc}, printed '${err}'")
endif()

# --- A bad option or token prints the usage.
foreach(arguments "--bogus" "--push-token;0g" "--push-token;abc")
  execute_process(COMMAND ${HALVANE} ${arguments} INPUT_FILE ${WORK}/empty.txt OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: halvane")
    message(FATAL_ERROR "halvane ${arguments}: exit ${rc}, printed '${err}'")
  endif()
endforeach()
