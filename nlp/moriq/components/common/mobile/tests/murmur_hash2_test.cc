#include "nlp/moriq/components/common/mobile/murmur-hash2.h"

#include <gtest/gtest.h>

#include <string>

namespace nlp_moriq {
namespace mobile {
namespace {

TEST(MurmurHash2Test, KnownValuesUnderSeedBeef) {
  struct Case {
    std::string bytes;
    uint32_t hash;
  };
  // Every tail length (0 to 3 bytes after the 4-byte blocks), and high bytes.
  const Case cases[] = {
      {"", 0xb93d6a4au},        {"a", 0x59f316c0u},          {"^h", 0x30d8c039u},
      {"hi", 0x067586a9u},      {"\xff\xfe\xfd", 0x026409bfu}, {"^hi$", 0x086a0972u},
      {"abcde", 0x877e88ccu},   {"^\xc3\x9f$", 0x3feadb46u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MurmurHash2(c.bytes.data(), c.bytes.size(), 0xBEEF), c.hash) << c.bytes;
  }
  EXPECT_EQ(MurmurHash2("^h", 2, 0xBEEF) % 2300, 653u);
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
