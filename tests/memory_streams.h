#pragma once

#include <sys/types.h>
#include <cstdio>
#include <cstdlib>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

// Standard input and output for the answer reader, in memory: `in` reads the given answers,
// `out` collects what is written.
class memory_streams {
 public:
  explicit memory_streams(std::string answers) : answers_(std::move(answers)) {
    in = fmemopen(answers_.data(), answers_.size(), "r");
    out = open_memstream(&written_, &written_size_);
    if (in == nullptr || out == nullptr) {
      throw std::runtime_error(std::string("cannot open the memory streams: ") +
                               std::strerror(errno));
    }
  }
  ~memory_streams() {
    // Memory streams hold nothing that a failed close would lose.
    (void)std::fclose(in);
    (void)std::fclose(out);
    std::free(written_);
  }
  memory_streams(const memory_streams&) = delete;
  memory_streams& operator=(const memory_streams&) = delete;

  std::string written() {
    std::fflush(out);
    return {written_, written_size_};
  }
  // What the reader left of the answers; reading it uses it up.
  std::string unread() {  // NOLINT(readability-make-member-function-const): it reads `in`.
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

// A stream that reads through `read`, which is given `cookie`; throws where it cannot be made.
inline std::FILE* open_reading(void* cookie, cookie_read_function_t* read) {
  std::FILE* const stream =
      fopencookie(cookie, "r", {.read = read, .write = nullptr, .seek = nullptr, .close = nullptr});
  if (stream == nullptr) {
    throw std::runtime_error(std::string("fopencookie: ") + std::strerror(errno));
  }
  return stream;
}

// An input stream of `count` copies of `repeated`, then `tail`, made as it is read (an answer
// longer than a test would hold in memory); then the end of input or, with an `error`, a failure
// as a read from a broken descriptor gives, with errno set to it.
class made_input {
 public:
  made_input(std::size_t count, char repeated, std::string tail, int error = 0)
      : count_(count), repeated_(repeated), tail_(std::move(tail)), error_(error) {
    stream = open_reading(this, read);
  }
  ~made_input() {
    (void)std::fclose(stream);
  }
  made_input(const made_input&) = delete;
  made_input& operator=(const made_input&) = delete;

  std::FILE* stream;

 private:
  static ssize_t read(void* cookie, char* buffer, std::size_t size) {
    auto& self = *static_cast<made_input*>(cookie);
    const std::size_t total = self.count_ + self.tail_.size();
    if (self.given_ == total && self.error_ != 0) {
      errno = self.error_;
      return -1;
    }
    std::size_t given = 0;
    for (; given < size && self.given_ < total; ++given, ++self.given_) {
      buffer[given] =
          self.given_ < self.count_ ? self.repeated_ : self.tail_[self.given_ - self.count_];
    }
    return static_cast<ssize_t>(given);
  }

  std::size_t count_;
  char repeated_;
  std::string tail_;
  int error_;
  std::size_t given_ = 0;
};
