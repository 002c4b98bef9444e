#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

// Sets TZ for the tests. A value that names a zone file (Europe/Paris, right/UTC, a path) must
// name one that is installed: the C library takes UTC for a missing one, and every date would
// then be compared against UTC. A POSIX rule (UTC0, XXX-24:00:01, <+14>-14) names no file.
inline void set_time_zone(const char* zone) {
  const std::string name = zone[0] == ':' ? zone + 1 : zone;
  static const std::regex file_name(R"([A-Za-z0-9_+-]+(/[A-Za-z0-9_+.-]+)+|/.*)");
  if (std::regex_match(name, file_name)) {
    const char* folder = std::getenv("TZDIR");
    const std::filesystem::path file =
        name.starts_with('/')
            ? name
            : std::string(folder != nullptr ? folder : "/usr/share/zoneinfo") + "/" + name;
    if (!std::filesystem::is_regular_file(file)) {
      ADD_FAILURE() << "the zone " << name << " is not installed (no " << file.string()
                    << "): install tzdata, and tzdata-legacy for right/ zones from Debian 13 on";
    }
  }
  setenv("TZ", zone, 1);
  tzset();
}

// Runs each test under one time zone and puts the previous TZ back afterwards.
class time_zone_fixture : public testing::Test {
 protected:
  static void use_time_zone(const char* zone) {
    set_time_zone(zone);
  }
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_zone_ = old != nullptr;
    if (had_zone_) {
      old_zone_ = old;
    }
    use_time_zone("UTC");
  }
  void TearDown() override {
    if (had_zone_) {
      setenv("TZ", old_zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_zone_ = false;
  std::string old_zone_;
};
