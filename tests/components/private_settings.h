// The tests keep their settings in a private folder of their own, never in the user's, and each
// test starts with none: the platform's variable for the user's settings folder points there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "components/settings.h"

namespace tamwick::testing {

class PrivateSettings : public ::testing::EmptyTestEventListener {
 public:
  PrivateSettings() {
    namespace fs = std::filesystem;
#ifdef _WIN32
    folder_ = fs::temp_directory_path() / ("tamwick-settings-" + std::to_string(_getpid()));
    _wputenv_s(L"APPDATA", folder_.wstring().c_str());
#else
    folder_ = fs::temp_directory_path() / ("tamwick-settings-" + std::to_string(getpid()));
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
#endif
  }
  ~PrivateSettings() override {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  // The file in use now: a test's environment may have pointed the variable elsewhere since.
  void OnTestStart(const ::testing::TestInfo&) override {
    ReloadSettings();
    const std::string file = Settings().File();
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(std::u8string(file.begin(), file.end())), error);
    ReloadSettings();
  }
  const std::filesystem::path& Folder() const {
    return folder_;
  }

 private:
  std::filesystem::path folder_;
};

// Installs the private settings for every test of this program; call after InitGoogleTest.
inline void UsePrivateSettings() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateSettings);
}

}  // namespace tamwick::testing
