# GoogleTest through CTest. project_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# builds one test binary and registers each of its tests with CTest.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

function(project_add_gtest name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${arg_LABELS}")
endfunction()
