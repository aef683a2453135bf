# Read by CTest when it starts: one CTest test per GoogleTest suite of a test binary. A suite runs
# in one process, so the sanitizers' start-up and leak scan are paid once a suite rather than once
# a case.

# kve_add_test_suites(<binary> <data folder> <working folder> [<variable>=<value>...])
# The extra variables join each suite's environment.
function(kve_add_test_suites binary data_dir working_dir)
  get_filename_component(binary_name "${binary}" NAME)
  if(NOT EXISTS "${binary}")
    add_test("${binary_name}_NOT_BUILT" "${binary}")
    return()
  endif()
  execute_process(COMMAND "${binary}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 120)
  if(NOT listed EQUAL 0)
    add_test("${binary_name}_CANNOT_LIST_TESTS" "${binary}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(environment "KVE_TEST_DATA=${data_dir}" ${ARGN})
  # Without recorded times CTest starts tests in the order they are listed. The game tests run the
  # engine and take seconds each, so they are started before the unit suites, which fill the gaps.
  set(cost 0)
  if(binary_name STREQUAL "game_tests")
    set(cost 10)
  endif()
  foreach(line IN LISTS lines)
    # A suite line is its name and a dot, followed by a comment for typed and value-parameterised
    # suites; the cases under it are indented.
    if(NOT line MATCHES "^([^ #]+)\\.( .*)?$")
      continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_")
      add_test("${suite}" "${binary}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}" PROPERTIES TIMEOUT 900 COST ${cost}
                           ENVIRONMENT "${environment}"
                           WORKING_DIRECTORY "${working_dir}")
    endif()
  endforeach()
endfunction()
