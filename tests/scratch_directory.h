#pragma once

#include <gtest/gtest.h>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// A folder of one test's own, made under TMPDIR (or /tmp), and removed with everything in it
// when the object goes, whether the test passed or failed; path is empty, and the test has
// failed, where it cannot be made.
struct scratch_directory {
  std::filesystem::path path;

  scratch_directory() {
    std::string name = testing::TempDir() + "salary-ticker-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a folder in " << testing::TempDir();
      return;
    }
    path = name;
  }
  ~scratch_directory() {
    if (!path.empty()) {
      std::error_code ignored;
      (void)std::filesystem::remove_all(path, ignored);
    }
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  // The path of a file of that name in the folder, which the test then makes.
  [[nodiscard]] std::string file(std::string_view name) const {
    return (path / name).string();
  }
};
