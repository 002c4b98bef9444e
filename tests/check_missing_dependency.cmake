# Fails unless a configure of the tests without GoogleTest stops with the command that installs
# it. Configures in a folder of its own under BINARY_DIR, removed afterwards.
# Usage: cmake -DSOURCE_DIR=... -DBINARY_DIR=... -P check_missing_dependency.cmake
set(folder ${BINARY_DIR}/configure-without-gtest)
file(REMOVE_RECURSE ${folder})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${folder} -DBUILD_TESTING=ON
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${folder})
string(REGEX REPLACE "[ \n]+" " " said "${errors}")
if(status EQUAL 0 OR NOT said MATCHES "GoogleTest not found.*`scripts/install-deps test`")
  message(FATAL_ERROR "a configure without GoogleTest did not name scripts/install-deps test "
    "(status ${status}):\n${errors}")
endif()
