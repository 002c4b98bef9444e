#pragma once

#include <ostream>
#include <string>
#include <type_traits>

// Tables of cases name each row by its `name` field, in failure messages and in test names.
// One style for each kind of table: in the terminal tests, a table whose rows each run the
// program is a TEST_P with named rows (each its own ctest test, run in parallel with the
// rest); rows that follow one another in one session, or that sit inside a test already
// parameterised (by shell), and the unit tests' tables, are loops under SCOPED_TRACE.

// In each test file's unnamed namespace, where its rows are, so that GoogleTest finds it and
// prints a row by its name instead of its bytes.
namespace {

// A row of a table of cases: a struct with a `name`.
template <typename Row>
concept named_row = std::is_member_object_pointer_v<decltype(&Row::name)>;

template <named_row Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

}  // namespace

// The name INSTANTIATE_TEST_SUITE_P gives a row's test: the row's own.
inline constexpr auto row_name = [](const auto& info) { return std::string(info.param.name); };
