# Registers a GoogleTest program's tests with CTest a few entries per program:
# run by CTest before the tests (as gtest_discover_tests does in PRE_TEST
# mode), it lists the program's tests and writes an add_test per group of
# whole suites, in the order listed, each group at least TEST_GROUP_SIZE tests
# (the last may hold fewer). An entry runs the program once with
# --gtest_filter=SUITE.*:SUITE.*..., which is also its name, so `ctest -R SUITE`
# finds it. A failing entry's output is GoogleTest's, which names the failed
# tests. An entry runs many tests, so its time bound is 900 s (unless the
# properties give one), wider than the 300 s that scripts/test gives each entry.
#
# Arguments (as -D or set before include): TEST_EXECUTABLE, TEST_WORKING_DIR,
# TEST_PROPERTIES (a list of property/value pairs), CTEST_FILE (the file to
# write), TEST_DISCOVERY_TIMEOUT, TEST_GROUP_SIZE, TEST_ALONE (suites whose
# tests each run in a process of their own, as an entry each named SUITE.TEST).

# CTest includes this with no policies set: the file sets its own and leaves
# the includer's as they were.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}${errors}")
endif()

# One bracket argument; names and values never hold "]==]".
function(suite_tests_quote out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

set(properties "")
foreach(property IN LISTS TEST_PROPERTIES)
  suite_tests_quote(quoted "${property}")
  string(APPEND properties " ${quoted}")
endforeach()
suite_tests_quote(executable "${TEST_EXECUTABLE}")
suite_tests_quote(directory "${TEST_WORKING_DIR}")

# Suites in the order listed, each with its count of enabled tests. A suite
# line is "Name." (a typed suite adds "  # TypeParam = ..."); its tests follow,
# indented (a parameterised one adds "  # GetParam() = ...").
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(enabled_${suite} 0)
    set(tests_${suite} "")
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_")
      math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
      list(APPEND tests_${suite} "${test}")
    endif()
  endif()
endforeach()

set(script "")
function(suite_tests_add filter)
  suite_tests_quote(name "${filter}")
  string(APPEND script
    "add_test(${name} ${executable} [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${directory} TIMEOUT 900${properties})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

set(group "")
set(grouped 0)
foreach(suite IN LISTS suites)
  # A suite whose tests are all disabled has nothing to run.
  if(enabled_${suite} EQUAL 0)
    continue()
  endif()
  if(suite IN_LIST TEST_ALONE)
    foreach(test IN LISTS tests_${suite})
      suite_tests_add("${suite}.${test}")
    endforeach()
    continue()
  endif()
  string(APPEND group ":${suite}.*")
  math(EXPR grouped "${grouped} + ${enabled_${suite}}")
  if(grouped GREATER_EQUAL TEST_GROUP_SIZE)
    string(SUBSTRING "${group}" 1 -1 filter)
    suite_tests_add("${filter}")
    set(group "")
    set(grouped 0)
  endif()
endforeach()
if(grouped GREATER 0)
  string(SUBSTRING "${group}" 1 -1 filter)
  suite_tests_add("${filter}")
endif()
file(WRITE "${CTEST_FILE}" "${script}")

cmake_policy(POP)
