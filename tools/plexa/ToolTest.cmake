# Runs the plexa tool against a fresh home folder and checks what it prints
# and writes. Called with -DPLEXA=<tool> -DWORK=<scratch folder>.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{HALVANE_HOME} ${WORK})

function(run expected)
  execute_process(COMMAND ${PLEXA} ${ARGN} OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "plexa ${ARGN}: exit ${rc}, printed '${out}', expected '${expected}'")
  endif()
endfunction()

run("1970-01-01T00:00:00.000Z" date 0)
# The clock's last and first whole seconds.
run("2262-04-11T23:47:16.000Z" date 9223372036)
run("1677-09-21T00:12:44.000Z" date -9223372036)
run("2021-03-04T05:06:07.000Z" parse-date 2021-03-04T07:06:07.000+02:00)

execute_process(COMMAND ${PLEXA} parse-date 2021-03-04 RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "plexa parse-date accepted a text without a time")
endif()

execute_process(COMMAND ${PLEXA} device-id OUTPUT_VARIABLE first OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT first MATCHES "^[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+$")
  message(FATAL_ERROR "plexa device-id printed '${first}'")
endif()
run("${first}" device-id)

execute_process(COMMAND ${PLEXA} log off "not written" OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXISTS ${WORK}/Documents/Logs OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "plexa log off wrote something")
endif()

# Format directives in a message reach the system log and the file unchanged.
execute_process(COMMAND ${PLEXA} log on --level warning "50% %s%n done" ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT err MATCHES " : \\[main\\([0-9]+\\) -> log\\] - 50% %s%n done\n$")
  message(FATAL_ERROR "plexa log on: exit ${rc}, system log line '${err}'")
endif()
file(READ ${WORK}/Documents/Logs/logfile.log logged)
if(NOT logged MATCHES "^\\[[^]]+\\]: .* : \\[main\\([0-9]+\\) -> log\\] - 50% %s%n done\n$")
  message(FATAL_ERROR "unexpected log file: '${logged}'")
endif()

# A GraphQL document sent to the loopback platform (fixture platform_peer).
file(READ ${PEER_DIR}/port port)
string(STRIP "${port}" port)
set(base "http://%@localhost:${port}/s/plexa-tool/")
file(WRITE ${WORK}/installation.graphql
     "query { installation(deviceIdAndApplicationId: {deviceId: \"d\", applicationId: \"a\"}) { __typename id } }")
execute_process(COMMAND ${PLEXA} graphql --base ${base} --tenant halvane --service vop --document ${WORK}/installation.graphql
                        --token tool-token
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "^endpoint: http://halvane\\.localhost:${port}/s/plexa-tool/vop/graphql/\n"
   OR NOT out MATCHES "\nheader: X-Application: rq:application#IOS:[^\n]+\n"
   OR NOT out MATCHES "\nheader: Authorization: <redacted>\n"
   OR out MATCHES "tool-token"
   OR NOT out MATCHES "\ndata: {\"installation\":null}\n$")
  message(FATAL_ERROR "plexa graphql: exit ${rc}, printed '${out}'")
endif()

# A service the platform does not serve, and a tenant that is not a host label.
execute_process(COMMAND ${PLEXA} graphql --base ${base} --tenant halvane --service nowhere --document ${WORK}/installation.graphql
                OUTPUT_VARIABLE out)
if(NOT out MATCHES "^endpoint: http://halvane\\.localhost:${port}/s/plexa-tool/nowhere/graphql/\n.*error: notFound\n$")
  message(FATAL_ERROR "plexa graphql on a missing service printed '${out}'")
endif()
execute_process(COMMAND ${PLEXA} graphql --base ${base} --tenant evil.example/ --service vop --document ${WORK}/installation.graphql
                OUTPUT_VARIABLE out)
if(NOT out MATCHES "^endpoint: none for tenant \"evil.example/\" and service \"vop\"\nerror: notFound\n$")
  message(FATAL_ERROR "plexa graphql with a crafted tenant printed '${out}'")
endif()
# A service word that would move the endpoint to another host (and send it the token).
execute_process(COMMAND ${PLEXA} graphql --base ${base} --tenant halvane --service x@127.0.0.2:${port}
                        --document ${WORK}/installation.graphql --token tool-token
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT out MATCHES "^endpoint: none for tenant \"halvane\" and service \"x@127.0.0.2:${port}\"\nerror: notFound\n$")
  message(FATAL_ERROR "plexa graphql with a crafted service word: exit ${rc}, printed '${out}'")
endif()

# The local database keeps what an earlier run stored.
run("1 ABCDEFGHI Thing 1" history)
run("1 ABCDEFGHI Thing 1\n2 ABCDEFGHI Thing 2" history)

# Scenarios and the file store on the loopback platform, in a session of their own.
set(base "http://%@localhost:${port}/s/plexa-tool-domain/")
function(control action json)
  file(WRITE ${WORK}/control.json "${json}")
  execute_process(COMMAND ${NODE} -e [=[
const fs = require('fs');
fetch(process.argv[1], { method: 'POST', body: fs.readFileSync(process.argv[2]) })
  .then((answer) => process.exit(answer.ok ? 0 : 1), () => process.exit(1));
]=] "http://127.0.0.1:${port}/control/plexa-tool-domain/${action}" ${WORK}/control.json RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the loopback platform refused the ${action} fixture")
  endif()
endfunction()

control(scenarios [=[{"4abcdefgh": {
  "coverSources": [{"name": "s"}],
  "scenario": {"id": "rq:scenario:1", "name": "Default", "fallback": false, "parameters": {
    "bindings": [{"key": "v"}],
    "coverTemplate": {"node": {"md5": "t-md5", "link": {"href": "https://cdn.test/template.html"}}},
    "coverDesign": {"node": {"md5": "d-md5", "link": {"href": "https://cdn.test/design.json"}}}}},
  "quorb": {"id": "rq:quorb:1", "externalId": "EXT-1", "vxcode": "4abcdefgh", "image": {"href": "https://img.test/q/1"}},
  "thing": {"id": "rq:thing:1", "name": "Pump", "workspaceId": "rq:workspace:1", "image": null, "attributes": []}}}]=])
execute_process(COMMAND ${PLEXA} scenario 4abcdefgh --base ${base} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "^code: 4abcdefgh\ntag picture: https://img\\.test/q/1\\?format=png\nexternal id: EXT-1\n"
   OR NOT out MATCHES "\nthing: rq:thing:1 Pump\n"
   OR NOT out MATCHES "\ntemplate: https://cdn\\.test/template\\.html md5 t-md5\ndesign: https://cdn\\.test/design\\.json md5 d-md5\n"
   OR NOT out MATCHES "\nbindings: \\[{\"key\":\"v\"}\\]\nsources: \\[{\"name\":\"s\"}\\]\n$")
  message(FATAL_ERROR "plexa scenario for a paired code: exit ${rc}, printed '${out}'")
endif()
execute_process(COMMAND ${PLEXA} scenario 4zzzzzzzz --base ${base} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT out MATCHES "\nerror: quorbNotRecognize\nalert title: \nalert message: This quorb is not recognized, please verify")
  message(FATAL_ERROR "plexa scenario for an unknown code: exit ${rc}, printed '${out}'")
endif()

control(store [=[{"folders": [{"name": "/docs", "basename": "docs"}], "resources": [{"name": "/docs/a.pdf"}],
  "files": {"/docs/a.pdf": {"content": "A", "lastModified": "Thu, 04 Mar 2021 05:06:07 GMT"}}}]=])
run("folder /docs\nfile /docs/a.pdf\ntotal: 1" store list --base ${base})
set(cached ${WORK}/Library/Caches/store/docs/a.pdf)
run("${cached}" store get /docs/a.pdf --base ${base})
file(READ ${cached} content)
if(NOT content STREQUAL "A")
  message(FATAL_ERROR "plexa store get stored '${content}'")
endif()
run("${cached}\nnotModified" store get /docs/a.pdf --base ${base})
run("moved" store mv /docs/a.pdf b.pdf --base ${base})
run("deleted" store rm /docs/b.pdf --base ${base})
file(WRITE ${WORK}/upload.txt "uploaded")
run("http://vextra.localhost:${port}/s/plexa-tool-domain/files/up/x.txt" store put ${WORK}/upload.txt /up/x.txt --base ${base})
run("folder /docs\nfile /up/x.txt\ntotal: 1" store list --base ${base})

# Things and users on the loopback platform.
control(fixtures [=[{"service": "thing", "data": {"things": [
  {"__typename": "Thing", "id": "rq:thing#1", "name": "Water pump", "workspace": {"nodeId": "rq:workspace#1"},
   "quorb": {"vxcode": "AB12CD34E"}, "nameAttribute": {"key": "name", "value": "Water pump", "values": [{"language": "fr", "value": "Pompe"}]},
   "uniqueId": {"key": "uniqueId", "value": "SN-1", "values": []}, "image": null,
   "metadata": {"attributes": [{"key": "color", "value": "red", "values": []}]}, "labels": ["water", "pump"]},
  {"__typename": "Thing", "id": "rq:thing#2", "name": "Air valve", "workspace": {"nodeId": "rq:workspace#1"},
   "quorb": {"vxcode": "ZZ12CD34E"}, "nameAttribute": {"key": "name", "value": "Air valve", "values": []},
   "uniqueId": null, "image": null, "metadata": {"attributes": []}, "labels": []},
  {"__typename": "Thing", "id": "rq:thing#3", "name": "Unpaired", "workspace": {"nodeId": "rq:workspace#1"},
   "quorb": null, "nameAttribute": {"key": "name", "value": "Unpaired", "values": []},
   "uniqueId": null, "image": null, "metadata": {"attributes": []}, "labels": []}]}}]=])
run("start: 0\ntotal: 2\ntotal pages: 1\nhas next: no\nthing: rq:thing#2 | Air valve | none | \nthing: rq:thing#1 | Water pump | SN-1 | water,pump"
    thing list --filter "{\"vxcode_exists\": true}" --sort "{\"name\": \"ASC\"}" --base ${base} --tenant halvane)
run("id: rq:thing#1\nworkspace: rq:workspace#1\nname: Water pump [fr: Pompe]\nunique id: SN-1\nimage: none\nlabels: water,pump\nattribute: color = red"
    thing get "rq:thing#1" --base ${base} --tenant halvane)
execute_process(COMMAND ${PLEXA} thing list --filter "{\"vxcode_exists\": 1}" --base ${base} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "plexa thing list accepted a malformed filter")
endif()

control(fixtures [=[{"service": "user", "data": {"me": {
  "id": "rq:user:halvane#42", "externalId": null, "firstName": "Ada", "lastName": "Lovelace", "email": "user@halvane.test",
  "phone": null, "country": null, "disabled": false, "verified": true, "organization": {"name": "Halvane", "avatar": null},
  "avatar": null, "labels": [],
  "workspaceRoles": [{"workspace": {"id": "rq:workspace#1", "name": "Lab"}, "roles": [{"name": "editor", "privileges": {"mask": "1f"}}]}],
  "roles": [], "additionalProperties": {"dataMergedView": null}}}}]=])
execute_process(COMMAND ${PLEXA} user authenticate user@halvane.test secret --base ${base} --tenant halvane
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "^user: rq:user:halvane#42 user@halvane\\.test Ada Lovelace\ntenant: halvane\n"
   OR NOT out MATCHES "\nworkspace: rq:workspace#1 Lab \\(editor\\)\n"
   OR NOT out MATCHES "\ncookie: auth-vextra domain halvane\\.localhost expires [0-9]+-[0-9][0-9]-[0-9][0-9]T[0-9:.]+Z\n$"
   OR out MATCHES "access-1")
  message(FATAL_ERROR "plexa user authenticate: exit ${rc}, printed '${out}'")
endif()
execute_process(COMMAND ${PLEXA} user authenticate user@halvane.test wrong --base ${base} --tenant halvane
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT out MATCHES "^error: badCredentials")
  message(FATAL_ERROR "plexa user authenticate with a wrong password: exit ${rc}, printed '${out}'")
endif()
# A sign-in whose session cannot be stored (another program holds the
# settings' lock throughout) fails in one line, and the session the platform
# granted is told ended to the identity server of the tenant's realm before
# the program ends: no copy of it is left to end it later.
control(identity [=[{"tokens": {"access_token": "access-unkept", "refresh_token": "refresh-unkept"}}]=])
file(GLOB settings ${WORK}/Library/Preferences/*.json)
execute_process(COMMAND flock --close ${settings}.lock
                        ${PLEXA} user authenticate user@halvane.test secret --base ${base} --tenant halvane
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT out MATCHES "^error: [^\n]*the session could not be stored on this device \\(the settings: not written: cannot lock [^\n]+\\.json\\.lock: still held elsewhere after [0-9]+ ms\\)[^\n]*\n$")
  message(FATAL_ERROR "plexa user authenticate that cannot store the session: exit ${rc}, printed '${out}'")
endif()
execute_process(COMMAND ${NODE} -e [=[
fetch(process.argv[1]).then((answer) => answer.json()).then((requests) => {
  const ended = requests.filter((request) => request.path.endsWith('/logout'));
  console.log(JSON.stringify(ended.map((request) => [request.path, request.form.refresh_token])));
}).catch(() => process.exit(1));
]=] "http://127.0.0.1:${port}/control/plexa-tool-domain/requests" OUTPUT_VARIABLE ended OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT ended STREQUAL "[[\"/auth/realms/halvane/protocol/openid-connect/logout\",\"refresh-unkept\"]]")
  message(FATAL_ERROR "the identity server was told these ends of sessions: '${ended}'")
endif()
execute_process(COMMAND ${PLEXA} user me --base ${base} --tenant halvane --token tool-token OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^user: rq:user:halvane#42 user@halvane\\.test Ada Lovelace\n.*workspace: rq:workspace#1 Lab")
  message(FATAL_ERROR "plexa user me: exit ${rc}, printed '${out}'")
endif()
# The person signed in read again while the settings' lock cannot be
# opened (a folder in its place): nothing is stored, and the one line says
# which store could not be used, and why.
file(REMOVE ${settings}.lock)
file(MAKE_DIRECTORY ${settings}.lock)
execute_process(COMMAND ${PLEXA} user me --base ${base} --tenant halvane OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
file(REMOVE_RECURSE ${settings}.lock)
if(rc EQUAL 0 OR NOT out MATCHES "^error: [^\n]*the session could not be stored on this device \\(the settings: not written: cannot open [^\n]+\\.json\\.lock: Is a directory\\)[^\n]*\n$")
  message(FATAL_ERROR "plexa user me with the settings' lock a folder: exit ${rc}, printed '${out}'")
endif()

# The application record on the loopback platform.
control(fixtures [=[{"service": "lumbo", "data": {"application": {"id": "rq:application#IOS:x", "minVersion": "2.1", "latestVersion": "3.0.0"}}}]=])
execute_process(COMMAND ${PLEXA} application --base ${base} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "^id rq:application#IOS:[^\n]+\nkeycloakId IOS:[^\n]+\nversion 1\\.0\\.0 \\(1\\)\n"
   OR NOT out MATCHES "\nminVersion 2\\.1\\.0\nlatestVersion 3\\.0\\.0\nisObsolete true\nisLatest false\n$")
  message(FATAL_ERROR "plexa application: exit ${rc}, printed '${out}'")
endif()
control(fixtures [=[{"service": "lumbo", "data": {"application": null}}]=])
execute_process(COMMAND ${PLEXA} application --base ${base} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT out STREQUAL "error: emptyResponse\n")
  message(FATAL_ERROR "plexa application without a record: exit ${rc}, printed '${out}'")
endif()

# A form template of the loopback platform, a draft saved by one run and
# applied by the next.
control(load [=[{"fixture": "forms"}]=])
execute_process(COMMAND ${PLEXA} form draft F1 T1 title=Pump --base ${base} OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^draft [0-9]+ saved\n$")
  message(FATAL_ERROR "plexa form draft: exit ${rc}, printed '${out}'")
endif()
execute_process(COMMAND ${PLEXA} form show F1 T1 --base ${base} OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "^form: Pump inspection\nsection: \\(unnamed\\)\n  FieldComponent \\| title \\| Title \\* \\| Optional\\(\"Pump\"\\) \\| valid\n"
   OR NOT out MATCHES "\nsection: Measures\n  DecimalFieldComponent \\| pressure \\| Pressure \\| Optional\\(2\\) \\| valid\n"
   OR NOT out MATCHES "\n  SignatureComponent \\| signature \\| Signature \\* \\| nil \\| The signature is mandatory\\.\n$")
  message(FATAL_ERROR "plexa form show: exit ${rc}, printed '${out}'")
endif()
# A password field's value is shown hidden, as the engine's trace shows it.
control(templates [=[{"F2": {
  "__typename": "FormTemplate", "id": "F2", "name": "Access", "title": [{"language": null, "value": "Access"}],
  "workspace": {"nodeId": "rq:workspace#1"},
  "components": [
    {"__typename": "InputText", "type": "INPUT_TEXT", "label": [{"language": null, "value": "Code"}], "order": 0,
     "mandatory": false, "readOnly": false, "name": "code", "inputTextType": "PASSWORD", "value": "hunter2"}]}}]=])
execute_process(COMMAND ${PLEXA} form show F2 T1 --base ${base} OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "\n  FieldComponent \\| code \\| Code \\| Optional\\(<secure>\\) \\| valid\n$"
   OR out MATCHES "hunter2")
  message(FATAL_ERROR "plexa form show of a password field: exit ${rc}, printed '${out}'")
endif()
execute_process(COMMAND ${PLEXA} form draft F1 T1 nothing=x --base ${base} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "plexa form draft accepted a component the form does not have")
endif()
execute_process(COMMAND ${PLEXA} form show F404 T1 --base ${base} OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
if(rc EQUAL 0 OR NOT out STREQUAL "error: emptyResponse\n")
  message(FATAL_ERROR "plexa form show of an unknown template: exit ${rc}, printed '${out}'")
endif()

# A local database that is not one: the draft is refused in one line that
# names the file and SQLite's reason, and the file is left as it was.
file(REMOVE ${WORK}/Documents/Model.sqlite-wal ${WORK}/Documents/Model.sqlite-shm)
string(REPEAT "not a database " 600 damaged)
file(WRITE ${WORK}/Documents/Model.sqlite "${damaged}")
execute_process(COMMAND ${PLEXA} form draft F1 T1 title=x --base ${base} OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
set(expected "error: the form drafts kept on this device cannot be read: the local database ${WORK}/Documents/Model.sqlite cannot be opened: file is not a database\n")
file(READ ${WORK}/Documents/Model.sqlite kept)
if(rc EQUAL 0 OR NOT out STREQUAL expected OR NOT kept STREQUAL damaged)
  message(FATAL_ERROR "plexa form draft over a file that is not a database: exit ${rc}, printed '${out}'")
endif()
