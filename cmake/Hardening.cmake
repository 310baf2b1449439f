# Builds that check the program against hostile input; both are off in ordinary builds.
#
# TAVOLINE_SANITIZE: every target of the project is compiled and linked with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the first report ends the process (no recovery), so a test that
# triggers one fails. Works with GCC and Clang.
#
# TAVOLINE_FUZZ: the libFuzzer targets under fuzz/ (Clang only). Implies TAVOLINE_SANITIZE and adds
# libFuzzer's coverage instrumentation to every target, so the libraries the fuzz targets link are
# instrumented like the targets themselves; programs and tests built alongside still run normally.
option(TAVOLINE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TAVOLINE_FUZZ "Build the libFuzzer targets under fuzz/ (Clang)" OFF)

if(TAVOLINE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVOLINE_FUZZ needs Clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(TAVOLINE_SANITIZE ON CACHE BOOL "Build with AddressSanitizer and UndefinedBehaviorSanitizer" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TAVOLINE_SANITIZE)
  set(tavoline_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${tavoline_sanitizer_flags})
  add_link_options(${tavoline_sanitizer_flags})
endif()
