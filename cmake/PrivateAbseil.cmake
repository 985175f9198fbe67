# Abseil built from Debian's source package (unpacked into .deps/abseil by
# scripts/setup) as static, position-independent archives with hidden
# visibility. Every target of the project that uses Abseil links these, so
# each JNI library carries a private copy whose process-wide hooks and
# registries belong to that library alone. The build directory keeps the
# compiled archives; only the targets something links are built.
#
# find_package(absl) anywhere in the project resolves to these targets.
set(ABSEIL_SOURCE_DIR ${PROJECT_SOURCE_DIR}/.deps/abseil CACHE PATH
    "Unpacked Debian source of Abseil (scripts/setup fetches it)")
if(NOT EXISTS ${ABSEIL_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No Abseil source in ${ABSEIL_SOURCE_DIR}: run scripts/setup")
endif()

function(add_private_abseil)
  set(ABSL_PROPAGATE_CXX_STD ON)
  set(ABSL_BUILD_TESTING OFF)
  set(ABSL_ENABLE_INSTALL OFF)
  set(BUILD_SHARED_LIBS OFF)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
  # Abseil has its own warning options; the project's would only add noise.
  get_directory_property(project_options COMPILE_OPTIONS)
  set(abseil_options ${project_options})
  list(REMOVE_ITEM abseil_options -Wall -Wextra)
  # Abseil's stack walker follows frame pointers (see base_logging).
  list(APPEND abseil_options -fno-omit-frame-pointer)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${abseil_options}")
  add_subdirectory(${ABSEIL_SOURCE_DIR} ${PROJECT_BINARY_DIR}/abseil EXCLUDE_FROM_ALL SYSTEM)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${project_options}")
endfunction()

if(NOT TARGET absl::base)
  add_private_abseil()
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/absl-config.cmake
       "# The project's private Abseil targets are already defined.\nset(absl_FOUND TRUE)\n")
endif()
