/*
 * Checks the HMAC against published vectors, then token completion and signing against a host
 * keymaster with a known key and a fixed clock. The fixture writes the key file and installs the
 * clock before each test, and afterwards checks that no keymaster session is left open. Expected
 * signatures come from a second HMAC built on the plain digest, and failure cases compare the
 * whole token before and after signing.
 */
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fp_auth_sign.h"
#include "trusty/host.h"
#include "trusty/host_clock.h"
#include "trusty/keymaster_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits per byte. A trailing odd digit is dropped, so tests that depend on the length
// check it separately.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Leaves out the terminating zero, which would otherwise become part of the key or message.
Bytes Text(const char* text) { return Bytes(text, text + strlen(text)); }

TEST(HmacSha256, Rfc4231Vectors) {
  struct Case {
    const char* name;
    Bytes key;
    Bytes data;
    const char* mac;
  };
  Bytes key25;
  // Bytes 0x01 to 0x19, the key of case 4.
  for (uint8_t b = 1; b <= 25; ++b) key25.push_back(b);
  const Case cases[] = {
      {"1: 20-byte key", Bytes(20, 0x0b), Text("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2: key shorter than the digest", Text("Jefe"), Text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3: 20-byte key, 50 bytes", Bytes(20, 0xaa), Bytes(50, 0xdd),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4: 25-byte key", key25, Bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"6: 131-byte key, hashed first", Bytes(131, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7: 131-byte key, data beyond a block", Bytes(131, 0xaa),
       Text("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
            "to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as zeros, so a call that reported success without writing would fail the comparison.
    Bytes mac(FP_AUTH_HMAC_BYTES);
    ASSERT_EQ(fp_hmac_sha256(c.key.data(), static_cast<uint32_t>(c.key.size()), c.data.data(), c.data.size(),
                             mac.data()),
              static_cast<uint32_t>(FP_AUTH_HMAC_BYTES));
    EXPECT_EQ(mac, FromHex(c.mac));
  }
  uint8_t out[FP_AUTH_HMAC_BYTES];
  // All pointers are valid here, so the zero key length alone has to cause the refusal.
  EXPECT_EQ(fp_hmac_sha256(key25.data(), 0, key25.data(), key25.size(), out), 0u);
}

// HMAC-SHA256 built in the test from the SHA-256 digest alone, so that the
// signature is checked by other code than the one that made it.
Bytes IndependentHmac(const Bytes& key, const uint8_t* data, size_t length) {
  // One SHA-256 block of each pad. XORing only the key's bytes equals padding the key with zeros,
  // so the key may have at most 64 bytes; longer ones would have to be hashed first.
  Bytes inner(64, 0x36), outer(64, 0x5c);
  for (size_t i = 0; i < key.size(); ++i) {
    inner[i] ^= key[i];
    outer[i] ^= key[i];
  }
  // For a token this makes 64 + 37 = 101 bytes to digest.
  inner.insert(inner.end(), data, data + length);
  Bytes innerDigest(32), mac(32);
  EXPECT_EQ(EVP_Digest(inner.data(), inner.size(), innerDigest.data(), nullptr, EVP_sha256(), nullptr), 1);
  // The outer digest always covers 64 + 32 = 96 bytes.
  outer.insert(outer.end(), innerDigest.begin(), innerDigest.end());
  EXPECT_EQ(EVP_Digest(outer.data(), outer.size(), mac.data(), nullptr, EVP_sha256(), nullptr), 1);
  return mac;
}

// Reads the time through the pointer at each call, so the pointed-to value must live as long as
// the clock is installed.
int64_t FixedClock(void* context) { return *static_cast<int64_t*>(context); }

class SignAuthTokenTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vextal-auth-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    ASSERT_EQ(trusty_host_set_runtime_dir(runtime_.c_str()), 0);
    // Gives distinct leading bytes 0xC0, 0xC7, 0xCE, so a shifted or truncated key changes the
    // signature.
    for (int i = 0; i < TRUSTY_KEYMASTER_KEY_BYTES; ++i) key_.push_back(static_cast<uint8_t>(0xC0 ^ (i * 7)));
    WriteKey(0600);
    trusty_set_clock(&FixedClock, &nanoseconds_);
    trusty_keymaster_host_fault(TRUSTY_KEYMASTER_FAULT_NONE);
  }
  void TearDown() override {
    trusty_keymaster_host_fault(TRUSTY_KEYMASTER_FAULT_NONE);
    // The clock points into this fixture and must be removed before the object goes.
    trusty_set_clock(nullptr, nullptr);
    EXPECT_EQ(trusty_keymaster_host_open_sessions(), 0u);
    std::filesystem::remove_all(runtime_);
  }

  void WriteKey(mode_t mode) {
    std::string path = runtime_ + "/" + TRUSTY_KEYMASTER_KEY_FILE;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its mode changes.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(key_.data()), 32);
    // Set explicitly, since the mode of a newly created file depends on the umask.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  // The token as a client sends it: a password type and an HMAC of its own.
  static hw_auth_token_t ClientToken() {
    hw_auth_token_t token;
    token.version = 0x01;
    token.challenge = 0x8877665544332211ull;
    token.user_id = 0xDEADDEADDEADDEADull;
    token.authenticator_id = 0x0102030405060708ull;
    token.authenticator_type = __builtin_bswap32(1);
    token.timestamp = 0xBEEFBEEFBEEFBEEFull;
    memset(token.hmac, 0xEE, sizeof(token.hmac));
    return token;
  }

  // Copies the raw bytes, so comparisons cover the layout and the HMAC as well as the field
  // values.
  static Bytes Raw(const hw_auth_token_t& token) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&token);
    return Bytes(bytes, bytes + FP_AUTH_TOKEN_BYTES);
  }

  std::string runtime_;
  Bytes key_;
  // Rounding up would give 74,566, which is 0x12346, so the expected timestamp 0x12345 also proves
  // the truncation.
  int64_t nanoseconds_ = 74565 * 1000000ll + 999999;  // 74,565 ms, truncated
};

TEST_F(SignAuthTokenTest, SignedTokenFieldByField) {
  ASSERT_EQ(sizeof(hw_auth_token_t), static_cast<size_t>(FP_AUTH_TOKEN_BYTES));
  hw_auth_token_t token = ClientToken();
  completeAuthToken(&token, 258);
  EXPECT_EQ(signAuthToken(&token), 0);
  Bytes raw = Raw(token);

  // The fields add up to 1 + 8 + 8 + 8 + 4 + 8 = 37 bytes. User 258 is 0x0102, stored low byte
  // first as 02 01.
  const Bytes expected = FromHex(
      "01"                  // version
      "1122334455667788"    // challenge, host order
      "0201000000000000"    // user_id 258, host order
      "0807060504030201"    // authenticator_id, host order
      "00000002"            // authenticator type: fingerprint, big-endian
      "0000000000012345");  // timestamp 74,565 ms, big-endian
  ASSERT_EQ(expected.size(), static_cast<size_t>(FP_AUTH_TOKEN_SIGNED_BYTES));
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + FP_AUTH_TOKEN_SIGNED_BYTES), expected);
  // Signs the expected bytes rather than the token's own, so the HMAC must match the literal
  // layout above.
  EXPECT_EQ(Bytes(raw.begin() + FP_AUTH_TOKEN_SIGNED_BYTES, raw.end()),
            IndependentHmac(key_, expected.data(), expected.size()));
  EXPECT_EQ(swap64(0x0102030405060708ull), 0x0807060504030201ull);
}

// The last case injects no fault: only the key file's mode differs, 0644 instead of 0600, and the
// token must stay unsigned.
TEST_F(SignAuthTokenTest, AnyFailureLeavesTheTokenAsRecognitionCompletedIt) {
  struct Case {
    const char* name;
    trusty_keymaster_fault fault;
    mode_t keyMode;
  };
  const Case cases[] = {
      {"no keymaster session", TRUSTY_KEYMASTER_FAULT_NO_SESSION, 0600},
      {"key of zero length", TRUSTY_KEYMASTER_FAULT_ZERO_LENGTH, 0600},
      {"key handed with a nonzero result", TRUSTY_KEYMASTER_FAULT_NONZERO_RESULT, 0600},
      {"keymaster without a usable key", TRUSTY_KEYMASTER_FAULT_NONE, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case, so the mode of one case does not carry over to the next.
    WriteKey(c.keyMode);
    trusty_keymaster_host_fault(c.fault);
    hw_auth_token_t token = ClientToken();
    completeAuthToken(&token, 258);
    // Taken after completion, so the new user id and timestamp must survive, along with the
    // client's own type and HMAC.
    const Bytes completed = Raw(token);
    EXPECT_EQ(signAuthToken(&token), 0);
    EXPECT_EQ(Raw(token), completed);
    // Checked inside the loop, so a leaked session is traced to its case.
    EXPECT_EQ(trusty_keymaster_host_open_sessions(), 0u);
  }
}

}  // namespace
