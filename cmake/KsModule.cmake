# Helpers shared by the module folders: one static library per folder, its tests and fuzz targets.

option(KS_LIB_PCH "Parse the standard headers the libraries share once per build folder" ON)

# The libraries' shared precompiled header: parsing the standard headers (C++20's <algorithm>,
# <string>, <memory>) took a third to two thirds of a typical source's compile time. Libraries
# compiled with other floating-point options (KS_NO_SHARED_PCH) parse the headers themselves, so
# that nothing of theirs is compiled under another library's options.
function(ks_lib_pch)
  ks_std_pch(ks_lib_pch)
endfunction()

# The fuzz targets' sources share the same headers, precompiled with their coverage options
# (clang refuses a header precompiled without them).
function(ks_fuzz_pch)
  ks_std_pch(ks_fuzz_pch -fsanitize=fuzzer)
endfunction()

# ks_std_pch(name [options...]): an object library that precompiles the shared standard headers
# with the given compile options, made once per build folder.
function(ks_std_pch name)
  if(TARGET ${name})
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// the precompiled header's own translation unit\n")
  add_library(${name} OBJECT ${src})
  if(ARGN)
    target_compile_options(${name} PRIVATE ${ARGN})
  endif()
  ks_pch_options(${name})
  target_precompile_headers(${name} PRIVATE <cmath> <cstring> <cstdlib> <cstdio> <cstdint> <string>
                            <string_view> <algorithm> <vector> <memory> <array> <atomic> <mutex>)
endfunction()

# Without timestamps in clang's header the compiler cache can reuse the objects built with it.
function(ks_pch_options target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# ks_module(name SOURCES ... DEPS ...)
function(ks_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  if(KS_LIB_PCH AND NOT name IN_LIST KS_NO_SHARED_PCH)
    ks_lib_pch()
    ks_pch_options(${name})
    target_precompile_headers(${name} REUSE_FROM ks_lib_pch)
  endif()
endfunction()

option(KS_UNITY_TESTS "Compile the test binaries' sources many files at a time" ON)

# The compile options every test source shares with the precompiled header it uses.
function(ks_test_options target)
  ks_pch_options(${target})
  # The product's code is optimised in every build (the sanitizer builds at -O1, the release
  # build as users get it); the tests' own code (large expansions of the test macros) compiles
  # two to four times as fast unoptimised and gains nothing from the optimiser.
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# The test binaries' shared precompiled header, made once per build folder.
function(ks_test_pch)
  if(TARGET ks_test_pch)
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/ks_test_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// the precompiled header's own translation unit\n")
  add_library(ks_test_pch OBJECT ${src})
  target_link_libraries(ks_test_pch PRIVATE GTest::gtest GTest::gmock)
  ks_test_options(ks_test_pch)
  target_precompile_headers(ks_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>
                            <memory> <cmath> <cstdio> <cstring> <fstream> <sstream>)
endfunction()

# ks_tests(name SOURCES ... DEPS ... [SHARDS n]): one GoogleTest binary per module, registered with
# CTest as n entries "<name>.<i>", each running every n-th test of the binary in one process
# (GoogleTest's sharding). A process per test cost more in start-up and leak checks than most
# tests take; n > 1 keeps the cores busy. Run one test with the binary and --gtest_filter.
function(ks_tests name)
  if(NOT KS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "SHARDS" "SOURCES;DEPS" ${ARGN})
  if(NOT T_SHARDS)
    set(T_SHARDS 2)
  endif()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/ksTestFreshErrClasses.cpp)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Compiled up to 32 test files at a time: each file spent most of its time on what every test
  # file expands alike (GoogleTest's templates, the headers under test), and 32 took about a third
  # less processor time than 8. The files of one binary must not define helpers of one name: in
  # one translation unit a helper of another file's unnamed namespace hides a shared one.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${KS_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 32)
  # the listener that gives each test fresh error classes, compiled on its own
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/ksTestFreshErrClasses.cpp PROPERTIES
                              SKIP_UNITY_BUILD_INCLUSION ON)
  target_compile_definitions(${name} PRIVATE KS_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  ks_test_options(${name})
  # Parsing GoogleTest and GoogleMock took most of each test file's compile time: one
  # precompiled header serves every test binary.
  ks_test_pch()
  target_precompile_headers(${name} REUSE_FROM ks_test_pch)
  math(EXPR last "${T_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}.${i} COMMAND ${name} --gtest_brief=1
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}.${i} PROPERTIES TIMEOUT 1200
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
    # A build folder may run only some of a binary's tests (-DKS_TEST_FILTER_<name>=<gtest
    # filter>): the ThreadSanitizer build of scripts/test, whose binaries then run in one CTest.
    if(KS_TEST_FILTER_${name})
      set_property(TEST ${name}.${i} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=${KS_TEST_FILTER_${name}}")
    endif()
  endforeach()
endfunction()

# ks_test_cost(seconds regex ...): the tests of this folder whose names match start before those
# of a lower cost. Without figures from an earlier run (a fresh build folder, as in CI) CTest
# starts the tests in the order they were added, and a long one added last trailed the others
# on a machine with few cores. The figures are rough seconds in the sanitizer build.
function(ks_test_cost cost)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    foreach(re ${ARGN})
      if(t MATCHES "${re}")
        set_tests_properties(${t} PROPERTIES COST ${cost})
      endif()
    endforeach()
  endforeach()
endfunction()

set(KS_FUZZ_SECONDS 300 CACHE STRING "Longest run of one fuzz target as a test, in seconds")

# ks_fuzz(name SOURCE file CORPUS dir RUNS n DEPS ...)
# With clang a libFuzzer binary that runs a bounded number of inputs as a test; without clang the
# same entry point is driven over the stored corpus only.
function(ks_fuzz name)
  if(NOT KS_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SOURCE;CORPUS;RUNS" "DEPS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/cmake/FuzzQuiet.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    if(KS_LIB_PCH)
      ks_fuzz_pch()
      ks_pch_options(${name})
      target_precompile_headers(${name} REUSE_FROM ks_fuzz_pch)
    endif()
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_DEPS})
    if(KS_BUILD_TESTS)
      # libFuzzer adds what it finds to its first folder: give it one in the build tree and read
      # the stored corpus from the second.
      set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
      file(MAKE_DIRECTORY ${work})
      # An input running beyond two minutes is reported as a hang, with the input saved; the
      # run ends after KS_FUZZ_SECONDS whatever number of inputs it reached (CI sets a short
      # budget, a longer local run explores further).
      add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} -max_len=65536 -seed=1 -timeout=120
               -max_total_time=${KS_FUZZ_SECONDS}
               -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${work} ${F_CORPUS})
      set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    endif()
  else()
    add_executable(${name} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/cmake/FuzzCorpusDriver.cpp
      ${PROJECT_SOURCE_DIR}/cmake/FuzzQuiet.cpp)
    target_link_libraries(${name} PRIVATE ${F_DEPS})
    if(KS_BUILD_TESTS)
      add_test(NAME ${name} COMMAND ${name} ${F_CORPUS})
    endif()
  endif()
endfunction()
