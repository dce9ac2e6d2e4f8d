# Runs the program `halvane` against the loopback platform (fixture
# platform_peer) through the customer sign-up: from the welcome screen's
# create-account button, Done on the empty form, then every field filled and
# Done. Checks what the platform received and that the scan page follows.
# Called with -DHALVANE=<program> -DNODE=<node> -DWORK=<scratch folder>
# -DPEER_DIR=<state folder of the loopback platform>.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${PEER_DIR}/port port)
string(STRIP "${port}" port)
set(session halvane-sign-up)
set(base "http://%@localhost:${port}/s/${session}/")
file(WRITE ${WORK}/info.json
     "{\"CFBundleIdentifier\": \"com.halvane.app\", \"CFBundleShortVersionString\": \"1.0.0\",
       \"CFBundleVersion\": \"1\", \"PLEXA_API_BASE_URL\": \"${base}\"}")

# The platform answers the registration and the user's record (CMake cannot
# POST, Node can).
set(user "{\"id\": \"rq:user:halvane#42\", \"externalId\": null, \"firstName\": \"Ada\", \"lastName\": \"Lovelace\",
           \"email\": \"user@halvane.test\", \"phone\": null, \"country\": \"AF\", \"disabled\": false, \"verified\": true,
           \"organization\": {\"name\": \"Halvane\", \"avatar\": null}, \"avatar\": null, \"labels\": [\"VALIDE\"],
           \"workspaceRoles\": [], \"roles\": [], \"additionalProperties\": null}")
set(fixtures "{\"service\": \"user\", \"data\": {\"me\": ${user}, \"registerUser\": {\"user\": ${user}}}}")
file(WRITE ${WORK}/fixtures.json "${fixtures}")
execute_process(COMMAND ${NODE} -e
                "fetch('http://127.0.0.1:${port}/control/${session}/fixtures', {method: 'POST',
                   headers: {'Content-Type': 'application/json'},
                   body: require('fs').readFileSync(process.argv[1], 'utf8')})
                 .then((r) => process.exit(r.ok ? 0 : 1), () => process.exit(1))"
                ${WORK}/fixtures.json
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the loopback platform took no fixtures")
endif()

file(WRITE ${WORK}/commands.txt
     "tap Create an account\n"
     "tap doneButton\n"
     "tap 1\n"
     "type E-mail user@halvane.test\n"
     "type Password secret\n"
     "type Firstname Ada\n"
     "type Lastname Lovelace\n"
     "type Company Engines Ltd\n"
     "type Phone 06 12 34 56 78\n"
     "tap Country\n"
     "tap Afghanistan\n"
     "tap doneButton\n"
     # The scan page comes once the sign-in that follows the registration is done.
     "await screen SwipeNavigationViewController 60\n"
     "screen\n"
     "quit\n")
execute_process(COMMAND ${HALVANE} --info ${WORK}/info.json --home ${WORK}/home
                INPUT_FILE ${WORK}/commands.txt OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
file(WRITE ${WORK}/out.txt "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "halvane ended with ${rc}:\n${out}")
endif()
if(out MATCHES "\nerror: ")
  message(FATAL_ERROR "a command failed:\n${out}")
endif()
if(NOT out MATCHES "Email is mandatory")
  message(FATAL_ERROR "Done on the empty form showed no \"Email is mandatory\":\n${out}")
endif()

# One registration, with the country's code, the label and the company;
# then the token request.
file(DOWNLOAD http://127.0.0.1:${port}/control/${session}/requests ${WORK}/requests.json STATUS status)
file(READ ${WORK}/requests.json requests)
string(JSON count LENGTH "${requests}")
set(registrations 0)
set(after "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON path GET "${requests}" ${index} path)
  string(JSON body GET "${requests}" ${index} body)
  if(registrations EQUAL 1 AND after STREQUAL "")
    set(after "${path}")
  endif()
  if(path MATCHES "/user/graphql/$" AND body MATCHES "\"operationName\":\"RegisterFullUser\"")
    math(EXPR registrations "${registrations} + 1")
    string(JSON country GET "${body}" variables country)
    string(JSON labels GET "${body}" variables labels)
    string(JSON company GET "${body}" variables additionalProperties company)
    string(JSON phone GET "${body}" variables phone)
  endif()
endforeach()
if(NOT registrations EQUAL 1)
  message(FATAL_ERROR "expected one RegisterFullUser, saw ${registrations}: ${requests}")
endif()
if(NOT country STREQUAL "AF" OR NOT labels MATCHES "^\\[ *\"VALIDE\" *\\]$" OR NOT company STREQUAL "Engines Ltd"
   OR NOT phone STREQUAL "06 12 34 56 78")
  message(FATAL_ERROR "the registration sent country ${country}, labels ${labels}, company ${company}, phone ${phone}")
endif()
if(NOT after STREQUAL "/auth/realms/halvane/protocol/openid-connect/token")
  message(FATAL_ERROR "the registration was followed by ${after}, not the token request")
endif()
# The scan navigation (the pager in a navigation screen) became the root.
if(NOT out MATCHES "\n *root NavigationController\n" OR NOT out MATCHES "\n *screen SwipeNavigationViewController\n")
  message(FATAL_ERROR "the scan page did not follow:\n${out}")
endif()
