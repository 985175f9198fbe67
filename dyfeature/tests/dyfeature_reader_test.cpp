/*
 * Calls getDyFeature() and get_fd() on ordinary files, FIFOs and directories in place of the
 * device node, and checks the answers together with the exact kernel-log lines. SetUp() writes the
 * fixture area into a new temporary directory and empties the log capture, so a test sees just
 * what its own calls log. The later tests look at the process and the file instead: the area's
 * bytes, open descriptors, mappings and descriptor flags.
 */
#include <dyfeature/dyfeature_reader.h>

#include <android/log_capture.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture_area.h"

namespace {

using dyfeature_test::FixtureArea;
using dyfeature_test::TempDir;
using dyfeature_test::WriteBytes;

// <3> is the kernel's log level for errors, which is why KernelLines() also expects priority 3.
constexpr char kPrefix[] = "<3>libdyfeature: ";

// Kernel-log texts recorded since the last Clear(), prefix checked and removed.
std::vector<std::string> KernelLines() {
  std::vector<std::string> lines;
  for (const android_log::Entry& entry : android_log::Captured()) {
    EXPECT_EQ(entry.tag, "kernel");
    EXPECT_EQ(entry.priority, 3);
    EXPECT_EQ(entry.text.rfind(kPrefix, 0), 0u) << entry.text;
    lines.push_back(entry.text.substr(sizeof kPrefix - 1));
  }
  return lines;
}

std::string CallLine(int type, unsigned feature) {
  return "getDyFeature(): type = " + std::to_string(type) +
         ", feature = " + std::to_string(feature) + "\n";
}

// The first text names the device node whatever path is passed in. The -101 is the answer of
// get_fd(); getDyFeature() itself returns kDyfOpenFailed.
const std::vector<std::string> kOpenFailureLines = {
    "get_dyf_area_addr: open /dev/__dyfeature__ file failure.\n",
    "getDyFeature: open file failure: fd = -101.\n",
};

class DyFeatureReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteBytes(area_path_, area_));
    android_log::Clear();
  }

  // dir_ must stay ahead of area_path_, which is built from it: members are initialised in
  // declaration order.
  TempDir dir_;
  const std::vector<std::uint8_t> area_ = FixtureArea();
  const std::string area_path_ = dir_.File("area");
};

TEST_F(DyFeatureReaderTest, ReadsTheSecondByteOfTheFeaturesNode) {
  struct Case {
    int type;
    unsigned feature;
    std::size_t byte;
  };
  // One-bit feature n is node n and eight-bit feature n is node n + 100; the value is at byte 2 *
  // node + 1. Eight-bit 9 is node 109, byte 219, and eight-bit 99 reaches byte 399, the last of
  // the area.
  const Case cases[] = {
      {kDyfTypeOneBit, 1, 3},      {kDyfTypeOneBit, 56, 113},  {kDyfTypeOneBit, 100, 201},
      {kDyfTypeEightBit, 1, 203},  {kDyfTypeEightBit, 9, 219}, {kDyfTypeEightBit, 99, 399},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getDyFeature(area_path_.c_str(), c.type, c.feature), area_[c.byte])
        << "type " << c.type << " feature " << c.feature;
  }
  // Byte 3 is 0xFF. It must come back as 255, because read as a signed byte it would be -1, the
  // answer for a feature out of range.
  EXPECT_EQ(getDyFeature(area_path_.c_str(), kDyfTypeOneBit, 1), 255);
}

TEST_F(DyFeatureReaderTest, ReportsEveryStepOfARead) {
  // Feature 2 is node 102, byte 205, and the fixture stores 102 * 7 + 3 = 717 there, which is 205
  // in one byte.
  ASSERT_EQ(getDyFeature(area_path_.c_str(), kDyfTypeEightBit, 2), area_[205]);
  const std::string value = std::to_string(area_[205]);
  const std::vector<std::string> expected = {
      CallLine(1, 2),
      "get_dyf_area_addr: open /dev/__dyfeature__ file ok.\n",
      "get_dyf_area_addr: fstat success, file_size = 400.\n",
      "getDyFeature: get_dyf_node is ok.\n",
      "getDyFeature: munmap.\n",
      "getDyFeature(-) type:1, feature:2, value:" + value + "\n",
  };
  EXPECT_EQ(KernelLines(), expected);
}

TEST_F(DyFeatureReaderTest, PathsThatDoNotOpenAnswerMinus11ForEveryFeature) {
  std::filesystem::create_directory(dir_.File("directory"));
  for (const std::string& path : {dir_.File("missing"), dir_.File("directory")}) {
    android_log::Clear();
    std::vector<std::string> expected;
    for (int type : {kDyfTypeOneBit, kDyfTypeEightBit}) {
      const unsigned last = type == kDyfTypeOneBit ? 100 : 99;
      for (unsigned feature = 1; feature <= last; ++feature) {
        EXPECT_EQ(getDyFeature(path.c_str(), type, feature), kDyfOpenFailed)
            << path << " type " << type << " feature " << feature;
        expected.push_back(CallLine(type, feature));
        expected.insert(expected.end(), kOpenFailureLines.begin(), kOpenFailureLines.end());
      }
    }
    EXPECT_EQ(KernelLines(), expected) << path;
  }
}

TEST_F(DyFeatureReaderTest, NodeThatCannotBeMappedAnswersMinus12) {
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  EXPECT_EQ(getDyFeature(fifo.c_str(), kDyfTypeOneBit, 7), kDyfMapFailed);
  // The expected ENODEV shows that the mapping is not asked for with the reported size 0, since
  // mmap answers a zero length with EINVAL.
  const std::vector<std::string> expected = {
      CallLine(0, 7),
      "get_dyf_area_addr: open /dev/__dyfeature__ file ok.\n",
      "get_dyf_area_addr: fstat success, file_size = 0.\n",
      std::string("get_dyf_area_addr: map_result failure, err = ") + std::strerror(ENODEV) + "\n",
      "getDyFeature: get_dyf_area_addr is NULL\n",
  };
  EXPECT_EQ(KernelLines(), expected);
}

TEST_F(DyFeatureReaderTest, FeatureOutOfRangeAnswersMinus1WithoutTouchingTheDevice) {
  struct Case {
    int type;
    unsigned feature;
  };
  // {2, 0} shows that the range is checked before the type: an unknown type with feature 0 answers
  // -1, not -13. UINT_MAX would wrap in 2 * feature + 1.
  const Case cases[] = {
      {kDyfTypeOneBit, 0},   {kDyfTypeOneBit, 101},   {kDyfTypeOneBit, UINT_MAX},
      {kDyfTypeEightBit, 0}, {kDyfTypeEightBit, 100}, {2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getDyFeature(area_path_.c_str(), c.type, c.feature), kDyfFeatureOutOfRange)
        << "type " << c.type << " feature " << c.feature;
  }
  EXPECT_TRUE(android_log::Captured().empty());
}

TEST_F(DyFeatureReaderTest, TypeOtherThan0Or1AnswersMinus13) {
  struct Case {
    int type;
    unsigned feature;
  };
  // {2, 100} gets past the range check, so the limit of 99 is not applied to this unknown type.
  const Case cases[] = {{2, 5}, {-1, 1}, {2, 100}};
  for (const Case& c : cases) {
    android_log::Clear();
    EXPECT_EQ(getDyFeature(area_path_.c_str(), c.type, c.feature), kDyfTypeInvalid);
    const std::vector<std::string> expected = {
        CallLine(c.type, c.feature),
        "get_dyf_area_addr: open /dev/__dyfeature__ file ok.\n",
        "get_dyf_area_addr: fstat success, file_size = 400.\n",
        "get_dyf_node: type is invalid, type = " + std::to_string(c.type) + ".\n",
        "getDyFeature: get_dyf_node is NULL.\n",
    };
    EXPECT_EQ(KernelLines(), expected) << "type " << c.type;
  }
}

TEST_F(DyFeatureReaderTest, TheAreaIsOnlyRead) {
  // 1 to 99 is the range both types accept. The file is opened for writing too, so a stray store
  // could reach it.
  for (unsigned feature = 1; feature <= 99; ++feature) {
    getDyFeature(area_path_.c_str(), kDyfTypeOneBit, feature);
    getDyFeature(area_path_.c_str(), kDyfTypeEightBit, feature);
  }
  EXPECT_EQ(dyfeature_test::ReadText(area_path_), std::string(area_.begin(), area_.end()));
}

std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  // The iterator's own descriptor is counted as well, so a result has meaning only next to another
  // one.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Lines of /proc/self/maps that name a file inside dir.
std::size_t MappingsUnder(const std::string& dir) {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find(dir) != std::string::npos) ++count;
  }
  return count;
}

TEST_F(DyFeatureReaderTest, NoDescriptorOrMappingOutlivesACall) {
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::string dir = std::filesystem::path(area_path_).parent_path().string();
  const std::size_t descriptors = OpenDescriptorCount();

  // Each round takes four ways out of getDyFeature(); a descriptor leaked on one of them would
  // raise the count by 100.
  for (unsigned feature = 1; feature <= 100; ++feature) {
    getDyFeature(area_path_.c_str(), kDyfTypeOneBit, feature);  // value
    getDyFeature(area_path_.c_str(), 2, feature);               // invalid type
    getDyFeature(fifo.c_str(), kDyfTypeOneBit, feature);        // mapping fails
    getDyFeature(dir.c_str(), kDyfTypeOneBit, feature);         // open fails
  }

  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(MappingsUnder(dir), 0u);
}

TEST_F(DyFeatureReaderTest, GetFdAnswersADescriptorOrMinus101) {
  const int fd = get_fd(area_path_.c_str());
  ASSERT_GE(fd, 0);
  const int flags = fcntl(fd, F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
  EXPECT_EQ(flags & (O_NONBLOCK | O_SYNC), O_NONBLOCK | O_SYNC);
  close(fd);
  EXPECT_EQ(get_fd(dir_.File("missing").c_str()), kDyfFdOpenFailed);
}

}  // namespace
