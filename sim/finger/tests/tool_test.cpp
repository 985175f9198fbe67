// Runs the sim-finger tool as a user would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Returns the tool's exit code, or -1 if it was killed by a signal or could not be started. The
// arguments pass through the shell unquoted, so paths must not contain spaces.
int run(const std::string& arguments) {
  const std::string command = std::string(SIM_FINGER_TOOL) + " " + arguments + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string directory(const std::string& name) {
  const std::string path = ::testing::TempDir() + "/sim_finger_tool_" + name;
  // The result is ignored because the directory may be there from an earlier run.
  mkdir(path.c_str(), 0755);
  return path;
}

// An empty file does not count, as opening a file for writing already creates one.
bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

TEST(SimFingerTool, WritesADataSetWithRawFramesAndTruth) {
  const std::string dir = directory("dataset");
  ASSERT_EQ(run("dataset --out " + dir + " --seed 5 --fingers 2 --impressions 3 --raw 9"), 0);
  // Numbering starts at 0, so the last of 2 fingers with 3 impressions each is f001_i02.
  for (const char* name : {"/f000_i00.pgm", "/f001_i02.pgm", "/f001_i02_raw.pgm", "/truth.txt"}) {
    EXPECT_TRUE(exists(dir + name)) << name;
  }
  std::ifstream truth(dir + "/truth.txt");
  std::string line;
  int lines = 0;
  while (std::getline(truth, line)) lines += !line.empty() && line[0] != '#';
  // 2 fingers × 3 impressions; the heading starts with # and is not counted.
  EXPECT_EQ(lines, 6);
}

TEST(SimFingerTool, WritesMastersAndContactSheets) {
  const std::string dir = directory("pictures");
  EXPECT_EQ(run("master --out " + dir + "/whorl.png --seed 3 --pattern whorl"), 0);
  EXPECT_EQ(run("sheet --out " + dir + "/sheet.pgm --fingers 2 --impressions 2"), 0);
  EXPECT_TRUE(exists(dir + "/whorl.png"));
  EXPECT_TRUE(exists(dir + "/sheet.pgm"));
}

TEST(SimFingerTool, RefusesBadArguments) {
  const std::string dir = directory("bad");
  // Exit code 2 means that the arguments were refused, 1 that the work itself failed.
  EXPECT_EQ(run(""), 2);
  EXPECT_EQ(run("paint --out x.png"), 2);
  EXPECT_EQ(run("master --seed 3"), 2);                                   // no --out
  EXPECT_EQ(run("master --out " + dir + "/a.png --pattern spiral"), 2);
  EXPECT_EQ(run("sheet --out " + dir + "/a.png --fingers 0"), 2);
  EXPECT_EQ(run("sheet --out " + dir + "/a.png --fingers many"), 2);
  EXPECT_EQ(run("master --out " + dir + "/a.jpg"), 1);                    // unknown picture type
  // The tool does not create directories, so opening the truth file fails.
  EXPECT_EQ(run("dataset --out " + dir + "/missing/deeper"), 1);
}

}  // namespace
