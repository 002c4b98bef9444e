# Flags that every target of the project links, as interface targets rather than global
# settings, so that a build with Debian's or anyone's own flags keeps them on top.

# Warnings, and the sanitizers or the fuzzer's coverage when asked for.
add_library(salary_ticker_warnings INTERFACE)
target_compile_options(salary_ticker_warnings INTERFACE -Wall -Wextra -Wpedantic)

set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
if(SALARY_TICKER_SANITIZE)
  target_compile_options(salary_ticker_warnings INTERFACE ${sanitizers} -fno-omit-frame-pointer)
  target_link_options(salary_ticker_warnings INTERFACE ${sanitizers})
endif()
if(SALARY_TICKER_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SALARY_TICKER_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  target_compile_options(salary_ticker_warnings INTERFACE -fsanitize=fuzzer-no-link ${sanitizers})
  target_link_options(salary_ticker_warnings INTERFACE ${sanitizers})
endif()

# What the program ships with: position-independent, a stack protector, checked string and
# memory calls where the optimiser can see their sizes, and relocations made read-only at
# start-up. Control-flow protection needs start files that this distribution does not build
# with, so it is left out.
include(CheckPIESupported)
check_pie_supported()
add_library(salary_ticker_hardening INTERFACE)
target_compile_options(salary_ticker_hardening INTERFACE
  -fstack-protector-strong
  $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
target_link_options(salary_ticker_hardening INTERFACE LINKER:-z,relro,-z,now)
