# Compiler settings shared by every target of the project.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

add_library(qx_warnings INTERFACE)
target_compile_options(qx_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wformat=2
  $<$<BOOL:${QX_WERROR}>:-Werror>)

add_library(qx_sanitizers INTERFACE)
if(QX_SANITIZE)
  string(REPLACE ";" "," _qx_san "${QX_SANITIZE}")
  target_compile_options(qx_sanitizers INTERFACE -fsanitize=${_qx_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(qx_sanitizers INTERFACE -fsanitize=${_qx_san})
endif()

# Under libFuzzer the library itself carries the coverage instrumentation, so
# the fuzzer sees the paths inside the decoders and not only the harness.
if(QX_LIBFUZZER)
  target_compile_options(qx_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()
