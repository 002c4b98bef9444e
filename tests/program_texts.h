/*
 * Holds the greeting, prompts and messages that tests compare with the program's output. The
 * prompts keep their trailing space, and none of the texts ends in a newline, so a comparison of
 * whole output has to add it.
 */
#pragma once

// The program's own texts, as a user reads them.
inline constexpr const char* greeting_line_1 =
    "This program will calculate who much you earn per second";
inline constexpr const char* greeting_line_2 =
    "at the time you execute, as well as a date you specify.";
inline constexpr const char* salary_prompt = "Enter your annual salary: $";
inline constexpr const char* retire_prompt = "Enter the date you want to retire (YYYY-MM-DD): ";
inline constexpr const char* count_from_prompt =
    "Enter a date you want to count from (YYYY-MM-DD): ";
inline constexpr const char* invalid_salary_line = "Invalid salary entered.";
inline constexpr const char* invalid_date_line = "Invalid date entered.";
inline constexpr const char* passed_line = "The retire date has already passed.";
