# Registers a GoogleTest program's cases with CTest a suite or a few at a
# time: one entry, and so one process, per group of suites
# (--gtest_filter=Suite.*:Other.*). One process per case would start Wine for
# each, a second or more under the emulated 32-bit loader. The cases are
# listed when CTest runs, as gtest_discover_tests lists them, and each still
# prints its own name and result.
#
# gtest_add_suites(TARGET
#   [EXCLUDE name...]         suites, or full case names, registered otherwise
#   [OWN_PROCESS case...]     full case names that get an entry of their own
#   [CASE_TIMEOUT seconds]    an entry's time-out is this times its cases
#   [CASES_PER_ENTRY n]       consecutive suites share an entry up to n cases
#   [PROPERTIES name value...])
function(gtest_add_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CASE_TIMEOUT;CASES_PER_ENTRY"
                        "EXCLUDE;OWN_PROCESS;PROPERTIES")
  if(NOT arg_CASE_TIMEOUT)
    set(arg_CASE_TIMEOUT 120)
  endif()
  if(NOT arg_CASES_PER_ENTRY)
    set(arg_CASES_PER_ENTRY 1)
  endif()
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  # Bracket arguments keep names with ';', '*' or spaces as they are.
  file(GENERATE OUTPUT ${include_file} CONTENT "\
set(gtest_program [==[$<TARGET_FILE:${target}>]==])
set(gtest_emulator [==[${emulator}]==])
set(gtest_excluded [==[${arg_EXCLUDE}]==])
set(gtest_own_process [==[${arg_OWN_PROCESS}]==])
set(gtest_case_timeout ${arg_CASE_TIMEOUT})
set(gtest_cases_per_entry ${arg_CASES_PER_ENTRY})
set(gtest_properties [==[${arg_PROPERTIES}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuitesAdd.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
