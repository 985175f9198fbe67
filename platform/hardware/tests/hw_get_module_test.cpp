/*
 * Exercises the module loader through its success and failure codes, and pins the byte layout of
 * the device, message and token records. Loader tests select the module directory through a
 * process-wide environment variable, so each sets or clears it before asking for a module. Layout
 * is checked twice: by the compiler for pointer-sized fields on 32-bit ARM, and at run time for
 * messages and tokens.
 */
#include <hardware/face.h>
#include <hardware/hardware.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>

namespace {

class HwGetModuleTest : public ::testing::Test {
 protected:
  // The final 1 overwrites a value inherited from the caller's environment.
  void SetUp() override { setenv(HAL_MODULE_DIR_ENV, TEST_MODULE_DIR, 1); }
  void TearDown() override { unsetenv(HAL_MODULE_DIR_ENV); }
};

TEST_F(HwGetModuleTest, LoadsTheModuleRecordAndRecordsItsLibrary) {
  const hw_module_t* module = nullptr;
  ASSERT_EQ(hw_get_module("testmod", &module), 0);
  ASSERT_NE(module, nullptr);
  EXPECT_STREQ(module->id, "testmod");
  EXPECT_EQ(module->tag, HARDWARE_MODULE_TAG);
  // The test module leaves dso zero, so a non-null value shows that the loader filled it in.
  EXPECT_NE(module->dso, nullptr);

  const hw_module_t* again = nullptr;
  ASSERT_EQ(hw_get_module("testmod", &again), 0);
  // The first load is never closed, so the second finds the same library and the same record
  // address.
  EXPECT_EQ(again, module);
}

TEST_F(HwGetModuleTest, RefusesMissingAndMalformedModules) {
  const struct {
    const char* id;
    int expected;
  } cases[] = {
      {"absent", -ENOENT},    // no file
      {"norecord", -EINVAL},  // no HMI symbol
      {"wrongid", -EINVAL},   // record names another id
  };
  for (const auto& c : cases) {
    // Reset for each case, so the null check below proves that this failure left the output
    // untouched.
    const hw_module_t* module = nullptr;
    EXPECT_EQ(hw_get_module(c.id, &module), c.expected) << c.id;
    EXPECT_EQ(module, nullptr) << c.id;
  }
}

TEST(HwGetModuleDirectoryTest, DefaultsToThePlatformDirectory) {
  // This test has no fixture, so it clears the variable itself. The -ENOENT relies on the host
  // having no readable testmod.default.so in the default directory.
  unsetenv(HAL_MODULE_DIR_ENV);
  const hw_module_t* module = nullptr;
  EXPECT_EQ(hw_get_module("testmod", &module), -ENOENT);
  EXPECT_STREQ(HAL_DEFAULT_MODULE_DIR, "/vendor/lib/hw");
}

// The device record's offsets are the 32-bit ARM ones only there.
#if defined(__arm__)
static_assert(offsetof(hw_device_t, version) == 0x04);
// Three 4-byte fields and twelve reserved words come first: 12 + 48 = 60, or 0x3C.
static_assert(offsetof(hw_device_t, close) == 0x3C);
// From here the function pointers follow one another 4 bytes apart up to 0x70; inserting or
// reordering one breaks the ARM build.
static_assert(offsetof(face_device_t, set_notify) == 0x48);
static_assert(offsetof(face_device_t, pre_enroll) == 0x4C);
static_assert(offsetof(face_device_t, enroll) == 0x50);
static_assert(offsetof(face_device_t, do_enroll_process) == 0x54);
static_assert(offsetof(face_device_t, post_enroll) == 0x58);
static_assert(offsetof(face_device_t, get_authenticator_id) == 0x5C);
static_assert(offsetof(face_device_t, cancel) == 0x60);
static_assert(offsetof(face_device_t, remove) == 0x64);
static_assert(offsetof(face_device_t, set_active_group) == 0x68);
static_assert(offsetof(face_device_t, authenticate) == 0x6C);
static_assert(offsetof(face_device_t, do_authenticate_process) == 0x70);
#endif

TEST(FaceLayoutTest, MessageAndTokenOffsets) {
  EXPECT_EQ(sizeof(hw_auth_token_t), 69u);
  // Packing leaves no gaps: 1 + 8 + 8 + 8 + 4 + 8 = 37, and the 32 HMAC bytes end at 69.
  EXPECT_EQ(offsetof(hw_auth_token_t, hmac), 37u);
  const struct {
    size_t offset;
    size_t expected;
  } fields[] = {
      {offsetof(face_msg_t, type), 0},
      {offsetof(face_msg_t, data.error.error), 8},
      {offsetof(face_msg_t, data.acquired.code), 8},
      {offsetof(face_msg_t, data.enroll.gid), 8},
      {offsetof(face_msg_t, data.enroll.fid), 12},
      {offsetof(face_msg_t, data.removed.fid), 12},
      {offsetof(face_msg_t, data.authenticated.gid), 8},
      {offsetof(face_msg_t, data.authenticated.fid), 12},
      {offsetof(face_msg_t, data.authenticated.hat), 16},
      {offsetof(face_msg_t, data.enroll_processed.addr), 8},
      {offsetof(face_msg_t, data.enroll_processed.progress), 16},
      {offsetof(face_msg_t, data.auth_processed.main), 8},
      {offsetof(face_msg_t, data.auth_processed.sub), 16},
  };
  for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(fields[i].offset, fields[i].expected) << i;
}

}  // namespace
