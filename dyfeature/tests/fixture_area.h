// Test helpers: a scratch directory removed with its contents, and a 400-byte
// dynamic-feature area whose every byte is told apart from its neighbours.
#ifndef DYFEATURE_TESTS_FIXTURE_AREA_H_
#define DYFEATURE_TESTS_FIXTURE_AREA_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dyfeature_test {

// Creates a fresh directory under the system's temporary directory and removes
// it recursively on destruction. Aborts the test binary when creation fails.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Returns the path of name inside the directory.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Returns the fixture area: node 1 holds 0xFF, every value byte differs from
// the unused byte before it and from the values of nearby nodes.
std::vector<std::uint8_t> FixtureArea();

// Writes bytes to path, replacing it. Returns false when the write fails.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Returns the contents of path, or an empty string when it cannot be read.
std::string ReadText(const std::string& path);

}  // namespace dyfeature_test

#endif  // DYFEATURE_TESTS_FIXTURE_AREA_H_
