// Temporary files for tests, removed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace temp_files {

// Gives each instance a fresh directory under the system temp path, named after the running test
// and a process-wide counter, and removes it with all its contents on destruction.
class TempDir {
 public:
  TempDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("zerva-" + std::string(info ? info->name() : "test") + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Returns the path even if the file could not be opened; that failure is only reported through
  // EXPECT_NE.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string at = file(name);
    FILE* out = std::fopen(at.c_str(), "wb");
    EXPECT_NE(out, nullptr) << at;
    if (out) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    return at;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

}  // namespace temp_files
