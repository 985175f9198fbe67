// Runs the unchanged vonkeltool binary in a private mount namespace whose /dev
// is a fresh tmpfs, so the fixed node "/dev/__dyfeature__" can be a fixture.
#include <dyfeature/dyfeature_reader.h>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_area.h"

namespace {

using dyfeature_test::FixtureArea;
using dyfeature_test::ReadText;
using dyfeature_test::TempDir;
using dyfeature_test::WriteBytes;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs script under sh in a private mount namespace with a tmpfs over /dev.
// Returns the exit status, or -1 when the shell did not exit normally.
int RunWithPrivateDev(const std::string& script, const std::string& redirections) {
  const std::string command = "unshare --mount --propagation private sh -c " +
                              Quoted("mount -t tmpfs tmpfs /dev && " + script) + " " +
                              redirections;
  const int status = std::system(command.c_str());
  return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

std::string Line(int bits, unsigned i, int value) {
  return "get dyfeature " + std::to_string(bits) + "bit value i:" + std::to_string(i) +
         ", value:" + std::to_string(value) + "\n";
}

// The 65 lines the tool prints when valueOf(type, feature) gives each result.
template <typename ValueOf>
std::vector<std::string> Golden(ValueOf valueOf) {
  std::vector<std::string> lines;
  for (unsigned i = 1; i <= 56; ++i) lines.push_back(Line(1, i, valueOf(kDyfTypeOneBit, i)));
  for (unsigned i = 1; i <= 9; ++i) lines.push_back(Line(8, i, valueOf(kDyfTypeEightBit, i)));
  return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// Texts of the tool's own Android log entries (priority E, tag "vonkeltool").
std::vector<std::string> ToolLogLines(const std::string& log) {
  constexpr char kMarker[] = " E vonkeltool: ";
  std::vector<std::string> texts;
  for (const std::string& line : SplitLines(log)) {
    const std::size_t at = line.find(kMarker);
    if (at != std::string::npos) texts.push_back(line.substr(at + sizeof kMarker - 1));
  }
  return texts;
}

class VonkeltoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunWithPrivateDev("true", ">/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "a private mount namespace with a tmpfs over /dev is not permitted here "
                      "(unshare --mount failed), so the tool cannot be given a fixture node";
    }
  }

  // Runs the tool after setup inside the namespace; fills out_ and log_.
  void RunTool(const std::string& setup) {
    const std::string redirections = ">" + Quoted(dir_.File("stdout")) + " 2>" +
                                     Quoted(dir_.File("stderr"));
    const std::string script = setup + "ANDROID_LOG_FILE=" + Quoted(dir_.File("log")) +
                               " exec " + Quoted(VONKELTOOL_PATH);
    status_ = RunWithPrivateDev(script, redirections);
    out_ = ReadText(dir_.File("stdout"));
    log_ = ReadText(dir_.File("log"));
  }

  TempDir dir_;
  int status_ = -1;
  std::string out_;
  std::string log_;
};

TEST_F(VonkeltoolTest, PrintsTheFeaturesOfTheAreaAtTheDeviceNode) {
  const std::vector<std::uint8_t> area = FixtureArea();
  ASSERT_TRUE(WriteBytes(dir_.File("area"), area));

  RunTool("cp " + Quoted(dir_.File("area")) + " /dev/__dyfeature__ && ");

  const std::vector<std::string> golden = Golden([&](int type, unsigned feature) {
    const unsigned node = type == kDyfTypeOneBit ? feature : feature + 100;
    return static_cast<int>(area[2 * node + 1]);
  });
  ASSERT_EQ(status_, 0) << ReadText(dir_.File("stderr"));
  EXPECT_EQ(SplitLines(out_), golden);
  EXPECT_EQ(ToolLogLines(log_), golden);
  EXPECT_EQ(golden.front(), Line(1, 1, 255));
}

TEST_F(VonkeltoolTest, WithoutTheDeviceNodeEveryValueIsMinus11) {
  RunTool("");

  const std::vector<std::string> golden =
      Golden([](int, unsigned) { return kDyfOpenFailed; });
  ASSERT_EQ(status_, 0) << ReadText(dir_.File("stderr"));
  EXPECT_EQ(SplitLines(out_), golden);
  EXPECT_EQ(ToolLogLines(log_), golden);
}

}  // namespace
