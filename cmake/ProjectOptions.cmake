# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
# Everything is built position-independent; nothing relies on a library's own
# functions being replaced at load time, so the compiler may inline them; calls
# into other libraries go straight through their resolved addresses.
if(NOT WIN32)
  add_compile_options(-fno-semantic-interposition -fno-plt)
endif()

# By default the binaries run on any x86-64: the engine picks its vector
# paths when it packs (EngineDispatch.h). PACKRILL_NATIVE builds the engine
# for the building machine's processor alone. Only the engine: elsewhere the
# instructions gain nothing, and would skew the benchmarks' reference scans,
# which the compiler then vectorises for the worse.
set(PACKRILL_ENGINE_ARCH_OPTIONS "")
if(PACKRILL_NATIVE)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-march=native PACKRILL_HAS_MARCH_NATIVE)
  if(PACKRILL_HAS_MARCH_NATIVE)
    set(PACKRILL_ENGINE_ARCH_OPTIONS -march=native)
  endif()
endif()

# The instruction sets of the engine's dispatched files (EngineDispatch.h).
set(PACKRILL_SSE42_OPTIONS -msse4.1 -msse4.2 -mpopcnt)
set(PACKRILL_AVX2_OPTIONS ${PACKRILL_SSE42_OPTIONS} -mavx -mavx2 -mbmi -mbmi2)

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
# For Windows, GoogleTest is built from Debian's sources with the cross
# compiler, and each program runs whole under Wine: listing its tests first
# would start Wine once more for each program at build time.
include(GoogleTest)
if(WIN32)
  set(PACKRILL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for Windows")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${PACKRILL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Where the test run's Wine prefix is named (tests/windows makes it).
  set(PACKRILL_WINE_PREFIX_FILE ${CMAKE_BINARY_DIR}/wine-prefix.path)
else()
  find_package(GTest REQUIRED)
endif()
function(add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "" "SOURCES;LIBS")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(WIN32)
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/in-wine.sh
                                  ${PACKRILL_WINE_PREFIX_FILE} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine LABELS windows)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  endif()
endfunction()
