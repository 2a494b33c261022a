# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
# Everything is built position-independent; nothing relies on a library's own
# functions being replaced at load time, so the compiler may inline them; calls
# into other libraries go straight through their resolved addresses.
add_compile_options(-fno-semantic-interposition -fno-plt)

# The project is built where it runs, so by default the packing engine uses
# all of this processor's instructions: its indexes gain most from them.
# Elsewhere they gain nothing, and would skew the benchmarks' reference
# scans, which the compiler then vectorises for the worse.
set(PACKRILL_ENGINE_ARCH_OPTIONS "")
if(PACKRILL_NATIVE)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-march=native PACKRILL_HAS_MARCH_NATIVE)
  if(PACKRILL_HAS_MARCH_NATIVE)
    set(PACKRILL_ENGINE_ARCH_OPTIONS -march=native)
  endif()
endif()

if(PACKRILL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(PACKRILL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PACKRILL_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

set(PACKRILL_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz target runs under CTest")

# add_fuzz_target(NAME SOURCES... LIBS...): a libFuzzer program, run by CTest for a
# bounded time with the label "fuzz". Does nothing outside the fuzz build.
function(add_fuzz_target name)
  if(NOT PACKRILL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "" "SOURCES;LIBS")
  add_executable(${name} ${FUZZ_SOURCES})
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${PACKRILL_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=4096 ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()

# add_gtest(NAME SOURCES... LIBS...): a GoogleTest program whose tests CTest runs one by one.
include(GoogleTest)
find_package(GTest REQUIRED)
function(add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "" "SOURCES;LIBS")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()
