# Platform sources are picked by suffix: *_linux.cpp only on Linux, *_macos.cpp only on macOS,
# *_posix.cpp on both. Everything else is portable.
function(quor_platform_filter out)
  set(kept)
  foreach(f ${ARGN})
    if(f MATCHES "_linux\\.cpp$" AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
      continue()
    endif()
    if(f MATCHES "_macos\\.cpp$" AND NOT APPLE)
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# quor_layer(<name> [DEPS <targets...>])
# One static library per folder under src/, built from every .cpp in it and its sub-folders
# (areas such as ui/git or ui/graph). A layer with no sources yet is an interface library.
function(quor_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  quor_platform_filter(srcs ${srcs})
  if(srcs)
    add_library(quor_${name} STATIC ${srcs})
    target_include_directories(quor_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quor_${name} PUBLIC ${L_DEPS})
  else()
    add_library(quor_${name} INTERFACE)
    target_include_directories(quor_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quor_${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# Test and benchmark code is compiled for a quick build rather than a fast run, with line
# tables only: tests at -O0 (their own code is thin; what they exercise is the program's), in
# unity batches of sixteen (the framework's templates are instantiated once a batch, not once
# a file), benchmarks at -Og (their loops are part of what they time). Without unity batches
# the framework's headers are precompiled once per executable instead. The program's own
# layers keep the build type's flags, so what is tested is what ships.
option(QUOR_LEAN_TEST_CODE "Compile tests -O0 and benchmarks -Og, line tables only, in larger batches" OFF)
function(quor_lean_test_code target)
  if(NOT QUOR_LEAN_TEST_CODE)
    return()
  endif()
  # Later options win: these override the build type's -O2 / -g for this target only.
  if(target MATCHES "_tests$")
    target_compile_options(${target} PRIVATE -O0 -g1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
  else()
    target_compile_options(${target} PRIVATE -Og -g1)
  endif()
  if(ARGN AND NOT CMAKE_UNITY_BUILD)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# quor_test(<name> DEPS <targets...>)
# One GoogleTest executable per folder under tests/ (sub-folders included). Files named
# *_concurrency_test.cpp go into a separate executable labelled "concurrency": tests written
# to exercise races (the ThreadSanitizer stage runs the whole suite, these included).
function(quor_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB_RECURSE conc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_concurrency_test.cpp)
  quor_platform_filter(all ${all})
  quor_platform_filter(conc ${conc})
  set(plain ${all})
  if(conc)
    list(REMOVE_ITEM plain ${conc})
  endif()
  if(plain)
    add_executable(quor_${name}_tests ${plain})
    target_link_libraries(quor_${name}_tests PRIVATE ${T_DEPS} GTest::gtest_main GTest::gmock)
    # Helpers at the top of the folder are found from its sub-folders too.
    target_include_directories(quor_${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    quor_lean_test_code(quor_${name}_tests <gtest/gtest.h> <gmock/gmock.h>)
    gtest_discover_tests(quor_${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${name}" ENVIRONMENT "QUOR_BUILD_DIR=${PROJECT_BINARY_DIR}")
  endif()
  if(conc)
    add_executable(quor_${name}_concurrency_tests ${conc})
    target_link_libraries(quor_${name}_concurrency_tests PRIVATE ${T_DEPS} GTest::gtest_main GTest::gmock)
    target_include_directories(quor_${name}_concurrency_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    quor_lean_test_code(quor_${name}_concurrency_tests <gtest/gtest.h> <gmock/gmock.h>)
    gtest_discover_tests(quor_${name}_concurrency_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS concurrency)
  endif()
endfunction()
