# Flags by role, as interface targets rather than global settings, so that a build with
# Debian's or anyone's own flags keeps them on top: warnings, the sanitizers and the fuzzer's
# coverage for every target of the project (salary_ticker_project_flags), hardening for what
# ships, 64-bit time for whatever shares a time_t with the program.

add_library(salary_ticker_warnings INTERFACE)
target_compile_options(salary_ticker_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wshadow)

# AddressSanitizer and UndefinedBehaviorSanitizer, asked for alone or under the fuzzer.
set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
add_library(salary_ticker_sanitizers INTERFACE)
if(SALARY_TICKER_SANITIZE OR SALARY_TICKER_FUZZ)
  target_compile_options(salary_ticker_sanitizers INTERFACE ${sanitizers})
  target_link_options(salary_ticker_sanitizers INTERFACE ${sanitizers})
endif()
if(SALARY_TICKER_SANITIZE)
  target_compile_options(salary_ticker_sanitizers INTERFACE -fno-omit-frame-pointer)
endif()

# The coverage that libFuzzer steers by, in everything the fuzzer links.
add_library(salary_ticker_fuzzing INTERFACE)
if(SALARY_TICKER_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SALARY_TICKER_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  target_compile_options(salary_ticker_fuzzing INTERFACE -fsanitize=fuzzer-no-link)
endif()

# What every target of the project builds with, each for itself.
function(salary_ticker_project_flags target)
  target_link_libraries(${target}
    PRIVATE salary_ticker_warnings salary_ticker_sanitizers salary_ticker_fuzzing)
endfunction()

# Instants are 64-bit everywhere: where time_t would be 32 bits (i386 and other 32-bit
# systems), the C library is asked for its 64-bit time_t, which needs 64-bit file offsets.
# src/ticker_inputs.h refuses to compile where time_t is still 32 bits.
include(CheckTypeSize)
set(CMAKE_EXTRA_INCLUDE_FILES time.h)
check_type_size(time_t SALARY_TICKER_TIME_T_SIZE LANGUAGE CXX)
unset(CMAKE_EXTRA_INCLUDE_FILES)
add_library(salary_ticker_time64 INTERFACE)
if(SALARY_TICKER_TIME_T_SIZE EQUAL 4)
  target_compile_definitions(salary_ticker_time64 INTERFACE _TIME_BITS=64 _FILE_OFFSET_BITS=64)
endif()

# What the program ships with: position-independent, a stack protector, checked string and
# memory calls where the optimiser can see their sizes, and relocations made read-only at
# start-up. Control-flow protection needs start files that this distribution does not build
# with, so it is left out. Each is found by probing the compiler and linker: the fortify level
# and the stack protector are added only where the flags given (a distribution's, a
# packager's) and the compiler's own defaults choose none, so that theirs stand (a
# distribution's _FORTIFY_SOURCE=3 stays 3), and each flag only where the tools take it.
include(CheckPIESupported)
check_pie_supported()
add_library(salary_ticker_hardening INTERFACE)

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-O2")
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE
#error the flags or the compiler choose a level
#endif
int main() {}" SALARY_TICKER_FORTIFY_UNCHOSEN)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_QUIET)
if(SALARY_TICKER_FORTIFY_UNCHOSEN)
  target_compile_options(salary_ticker_hardening INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
# A stack protector unless the flags or the compiler already choose one, which its macros say.
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("#if defined(__SSP__) || defined(__SSP_STRONG__) || defined(__SSP_ALL__)
#error the flags or the compiler choose a stack protector
#endif
int main() {}" SALARY_TICKER_STACK_PROTECTOR_UNCHOSEN)
unset(CMAKE_REQUIRED_QUIET)
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fstack-protector-strong SALARY_TICKER_HAS_STACK_PROTECTOR_STRONG)
if(SALARY_TICKER_STACK_PROTECTOR_UNCHOSEN AND SALARY_TICKER_HAS_STACK_PROTECTOR_STRONG)
  target_compile_options(salary_ticker_hardening INTERFACE -fstack-protector-strong)
endif()
# Read-only relocations, bound at start-up, wherever the linker takes them; given twice, as
# where a distribution's flags hold them too, they mean the same.
include(CheckLinkerFlag)
check_linker_flag(CXX LINKER:-z,relro SALARY_TICKER_LINKER_HAS_RELRO)
check_linker_flag(CXX LINKER:-z,now SALARY_TICKER_LINKER_HAS_NOW)
if(SALARY_TICKER_LINKER_HAS_RELRO)
  target_link_options(salary_ticker_hardening INTERFACE LINKER:-z,relro)
endif()
if(SALARY_TICKER_LINKER_HAS_NOW)
  target_link_options(salary_ticker_hardening INTERFACE LINKER:-z,now)
endif()
