// Test support: fixtures that pin process-wide state for one test and restore it after.
#pragma once

#include "System.SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace lmrtest {

// Runs each test under the Europe/Berlin time zone (summer time, two clock changes a
// year) and puts the process's zone back afterwards.
class BerlinTimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) FOldTZ = tz;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (FOldTZ)
      setenv("TZ", FOldTZ->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> FOldTZ;
};

// Runs each test with the invariant format settings ("." decimal separator) as the
// process's default, and restores the user's settings afterwards.
class InvariantFormatSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = FormatSettings();
    FormatSettings() = TFormatSettings::Invariant();
  }
  void TearDown() override { FormatSettings() = FSaved; }

 private:
  TFormatSettings FSaved;
};

}  // namespace lmrtest
