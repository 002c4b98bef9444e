#pragma once

#include <string>
#include <vector>

// The environment that preloads at_one_call.cpp into the program: at the number-th call of
// `call`, counted once an ending signal's handler has begun ("ending") or from the start
// ("start"), it does as `does` says. The program then runs on the real clock: libfaketime would
// take LD_PRELOAD's place.
inline std::vector<std::string> at_one_call(const char* call, int number, const char* does,
                                            const char* from = "ending") {
  return {std::string("LD_PRELOAD=") + AT_ONE_CALL, std::string("AT_CALL=") + call,
          "AT_CALL_NUMBER=" + std::to_string(number), std::string("AT_CALL_DOES=") + does,
          std::string("AT_CALL_FROM=") + from};
}
