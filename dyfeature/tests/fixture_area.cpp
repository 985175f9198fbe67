/*
 * Makes the scratch directory, the area of two-byte nodes whose second byte carries the value, and
 * the whole-file reads and writes that the tests build on.
 */
#include "fixture_area.h"

#include <dyfeature/dyfeature_reader.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dyfeature_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dyfeature-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::vector<std::uint8_t> FixtureArea() {
  std::vector<std::uint8_t> area(kDyfAreaSize);
  for (std::size_t node = 0; node < kDyfAreaSize / 2; ++node) {
    area[2 * node] = static_cast<std::uint8_t>(0xA0 ^ node);
    // Cut to one byte: node 102 gets 717, stored as 205.
    area[2 * node + 1] = static_cast<std::uint8_t>(node * 7 + 3);
  }
  // Replaces the 10 that node 1 got, so a test can tell 255 from -1.
  area[3] = 0xFF;
  return area;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace dyfeature_test
