# Registers a GoogleTest program's cases with CTest one suite at a time: one
# entry, and so one process, per suite (--gtest_filter=Suite.*). One process
# per case would start Wine for each, a second or more under the emulated
# 32-bit loader. The cases are listed when CTest runs, as gtest_discover_tests
# lists them, and each still prints its own name and result.
#
# gtest_add_suites(TARGET
#   [EXCLUDE name...]         suites, or full case names, registered otherwise
#   [OWN_PROCESS case...]     full case names that get an entry of their own
#   [CASE_TIMEOUT seconds]    an entry's time-out is this times its cases
#   [PROPERTIES name value...])
function(gtest_add_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CASE_TIMEOUT" "EXCLUDE;OWN_PROCESS;PROPERTIES")
  if(NOT arg_CASE_TIMEOUT)
    set(arg_CASE_TIMEOUT 120)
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
set(gtest_properties [==[${arg_PROPERTIES}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuitesAdd.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
