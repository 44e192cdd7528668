# One helper per kind of target, so that adding a test, a fuzzer or a
# benchmark is one line in the folder's CMakeLists.txt.

# qx_add_test(name source... [LABELS label...] [LIBS lib...])
#   A GoogleTest suite linked against the library's internal build (so it can
#   reach the test seams) and the shared test support. Suites labelled
#   "threaded" are also built by the target threaded_suites (tests/), which
#   the ThreadSanitizer build builds alone; a suite's helper programs must be
#   its dependencies (add_dependencies) for that build to have them.
function(qx_add_test name)
  cmake_parse_arguments(ARG "" "" "LABELS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE qxcommon_internal qx_test_support
                        GTest::gtest GTest::gtest_main ${ARG_LIBS} qx_warnings qx_sanitizers)
  target_precompile_headers(${name} REUSE_FROM qx_test_pch)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 loses the system-header mark of what it reads from a precompiled
    # header, and its object-size checks then report std::string's own inlined
    # copies. The suites run under ASan, which checks their bounds for real.
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread -Wno-restrict)
  endif()
  set(_props ENVIRONMENT LC_ALL=C)
  if(ARG_LABELS)
    list(APPEND _props LABELS "${ARG_LABELS}")
  endif()
  if("threaded" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY QX_THREADED_SUITES ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${_props})
endfunction()

# qx_add_fuzzer(name source [CORPUS dir])
#   With QX_LIBFUZZER (clang) a libFuzzer binary; otherwise the harness is
#   linked with a replay main and its seed corpus runs as an ordinary test.
function(qx_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "CORPUS" "" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE qxcommon_internal qx_fuzz_support qx_warnings qx_sanitizers)
  if(QX_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY QX_FUZZERS "${name}|${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS}")
  else()
    target_link_libraries(${name} PRIVATE qx_fuzz_replay_main)
    if(ARG_CORPUS)
      add_test(NAME ${name}.replay
               COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
      set_tests_properties(${name}.replay PROPERTIES LABELS "fuzz-replay" ENVIRONMENT "LC_ALL=C")
    endif()
  endif()
endfunction()

# qx_add_bench(name source... [PEERS target...])
#   A Google Benchmark suite; each benchmark pairs our operation with a peer's
#   (names Ours/... and Peer/...) so bench/run can print the ratio.
function(qx_add_bench name)
  cmake_parse_arguments(ARG "" "" "PEERS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE qxcommon_internal benchmark::benchmark ${ARG_PEERS} qx_warnings)
  set_property(GLOBAL APPEND PROPERTY QX_BENCHES ${name})
endfunction()
