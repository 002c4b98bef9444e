#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Standard input and output for the answer reader, in memory: `in` reads the given answers,
// `out` collects what is written.
class memory_streams {
 public:
  explicit memory_streams(std::string answers) : answers_(std::move(answers)) {
    in = fmemopen(answers_.data(), answers_.size(), "r");
    out = open_memstream(&written_, &written_size_);
  }
  ~memory_streams() {
    std::fclose(in);
    std::fclose(out);
    std::free(written_);
  }
  memory_streams(const memory_streams&) = delete;
  memory_streams& operator=(const memory_streams&) = delete;

  std::string written() {
    std::fflush(out);
    return std::string(written_, written_size_);
  }
  // What the reader left of the answers.
  std::string unread() {
    std::clearerr(in);
    std::string rest;
    for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
      rest.push_back(static_cast<char>(c));
    }
    return rest;
  }

  std::FILE* in;
  std::FILE* out;

 private:
  std::string answers_;
  char* written_ = nullptr;
  std::size_t written_size_ = 0;
};
