#pragma once

#include <sys/types.h>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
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

// An input stream that gives `answers`, then fails as a read from a broken descriptor does,
// with errno set to `error`.
class failing_input {
 public:
  failing_input(std::string answers, int error) : answers_(std::move(answers)), error_(error) {
    stream = open_reading(this, read);
  }
  ~failing_input() {
    (void)std::fclose(stream);
  }
  failing_input(const failing_input&) = delete;
  failing_input& operator=(const failing_input&) = delete;

  std::FILE* stream;

 private:
  static ssize_t read(void* cookie, char* buffer, std::size_t size) {
    auto& self = *static_cast<failing_input*>(cookie);
    if (self.given_ == self.answers_.size()) {
      errno = self.error_;
      return -1;
    }
    const std::size_t count = std::min(size, self.answers_.size() - self.given_);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a read fills bytes, not a string.
    std::memcpy(buffer, self.answers_.data() + self.given_, count);
    self.given_ += count;
    return static_cast<ssize_t>(count);
  }

  std::string answers_;
  std::size_t given_ = 0;
  int error_;
};

// An input stream of `count` copies of one character, then `tail`, made as it is read: an
// answer longer than a test would hold in memory.
class generated_input {
 public:
  generated_input(std::size_t count, char c, std::string tail)
      : count_(count), c_(c), tail_(std::move(tail)) {
    stream = open_reading(this, read);
  }
  ~generated_input() {
    (void)std::fclose(stream);
  }
  generated_input(const generated_input&) = delete;
  generated_input& operator=(const generated_input&) = delete;

  std::FILE* stream;

 private:
  static ssize_t read(void* cookie, char* buffer, std::size_t size) {
    auto& self = *static_cast<generated_input*>(cookie);
    std::size_t given = 0;
    for (; given < size && self.given_ < self.count_ + self.tail_.size(); ++given, ++self.given_) {
      buffer[given] = self.given_ < self.count_ ? self.c_ : self.tail_[self.given_ - self.count_];
    }
    return static_cast<ssize_t>(given);
  }

  std::size_t count_;
  char c_;
  std::string tail_;
  std::size_t given_ = 0;
};
