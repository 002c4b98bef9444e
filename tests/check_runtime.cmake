# Fails if the program needs the C++ runtime library: loading libstdc++ alone adds some
# 1.4 MiB to the resident memory of a program whose own is under 1 MiB.
# Usage: cmake -DPROGRAM=... -DOBJDUMP=... -P check_runtime.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${PROGRAM}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
if(NOT needed MATCHES "libc\\.so")
  message(FATAL_ERROR "no libraries found in the headers of ${PROGRAM}:\n${headers}")
endif()
if(needed MATCHES "libstdc\\+\\+")
  message(FATAL_ERROR "${PROGRAM} needs the C++ runtime: ${needed}")
endif()
