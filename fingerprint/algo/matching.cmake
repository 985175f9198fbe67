# Templates and their stored format, descriptor matching, match geometry and
# recognition against templates; their tests, the template fuzzer and the
# synthetic-finger templates that recognition tests and benchmarks share.
# Included by this folder's CMakeLists.txt once the fpalgo target exists.
set(matching_dir ${CMAKE_CURRENT_LIST_DIR})

target_sources(fpalgo PRIVATE
  ${matching_dir}/descriptor_match.cpp
  ${matching_dir}/match_list.cpp
  ${matching_dir}/orientation_filter.cpp
  ${matching_dir}/overlap_similarity.cpp
  ${matching_dir}/recognition_ladder.cpp
  ${matching_dir}/recognize.cpp
  ${matching_dir}/template_format.cpp
  ${matching_dir}/template_record.cpp
  ${matching_dir}/triplet_affine.cpp
  ${matching_dir}/view_check.cpp
)

project_add_gtest(fpalgo_matching_test
  SOURCES
    ${matching_dir}/tests/descriptor_match_test.cpp
    ${matching_dir}/tests/geometric_verify_test.cpp
    ${matching_dir}/tests/recognition_ladder_test.cpp
    ${matching_dir}/tests/triplet_affine_test.cpp
  LIBS fpalgo_internal fpalgo_test_allocator)
project_add_gtest(fpalgo_template_format_test
  SOURCES ${matching_dir}/tests/template_format_test.cpp
  LIBS fpalgo_internal fpalgo_test_allocator)

# The C library's allocator behind the fp_* hooks, for programs that run the
# library outside the trusted application (benchmarks, fuzzers).
add_library(fpalgo_host_hooks OBJECT ${matching_dir}/fuzz/host_hooks.cpp)
target_include_directories(fpalgo_host_hooks PRIVATE ${PROJECT_SOURCE_DIR}/fingerprint/ta/include)

# DeserializeTemplate under libFuzzer, built by its own script with clang.
find_program(FPALGO_FUZZ_CXX NAMES clang++-14 clang++)
if(FPALGO_FUZZ_CXX)
  add_test(NAME template_fuzz
           COMMAND ${CMAKE_COMMAND} -E env FUZZ_CXX=${FPALGO_FUZZ_CXX}
                   ${matching_dir}/fuzz/run_template_fuzz ${CMAKE_CURRENT_BINARY_DIR}/template_fuzz)
  set_tests_properties(template_fuzz PROPERTIES LABELS "fuzz;no-asan" TIMEOUT 170)
endif()

# Templates of synthetic fingers for the recognition tests and the match
# benchmark. Created once every module is configured, so that the synthetic
# fingers are found whatever the order of the module list.
function(fpalgo_add_synthetic_targets)
  if(NOT TARGET sim_finger)
    return()
  endif()
  set(matching_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(fpalgo_synthetic STATIC ${matching_dir}/tests/synthetic_enrolment.cpp)
  target_include_directories(fpalgo_synthetic PUBLIC ${matching_dir}/tests)
  target_link_libraries(fpalgo_synthetic PUBLIC fpalgo_internal sim_finger)
  project_add_gtest(fpalgo_recognize_test
    SOURCES ${matching_dir}/tests/recognize_test.cpp
    LIBS fpalgo_synthetic fpalgo_test_allocator)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL fpalgo_add_synthetic_targets)
