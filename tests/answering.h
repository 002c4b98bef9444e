#pragma once

#include <string>

#include "program_texts.h"
#include "terminal_session.h"

// Answering the program's questions as a user types them.

// A prompt as a screen row shows it: without its trailing space.
inline std::string trimmed(const char* prompt) {
  std::string text(prompt);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Types the three answers of one cycle, each once its prompt is waiting.
inline bool type_answers(terminal_session& session, const std::string& salary,
                         const std::string& retire, const std::string& count_from) {
  return session.answer(salary_prompt, salary) && session.answer(retire_prompt, retire) &&
         session.answer(count_from_prompt, count_from);
}
