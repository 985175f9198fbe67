// The directory store on the host: names stay inside the private directory,
// planted links are not followed, the directory must be private, and a
// process that dies keeps every file as its last commit.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "storage_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks the directory store from outside, through plain host calls that bypass the client. Tests
// write through sessions, then read the host files and list the directory, or first plant a link,
// a FIFO or wrong permissions and expect a refusal. Crashes run in a forked child, so that the
// parent can look at what the dead process left on disk.
class StorageFilesTest : public StorageFixture {
 protected:
  std::set<std::string> Listing(const std::string& dir) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }

  // Runs `child` in a forked process that ends with _exit and answers its
  // exit status.
  template <typename Child>
  int InChild(Child child) {
    // The child starts with a copy of the parent's memory, so faults it arms and sessions it opens
    // do not reach the parent. _exit ends it without running the test framework's exit handlers.
    pid_t pid = fork();
    if (pid == 0) {
      child();
      _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal gives -1, which no exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

std::string HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(StorageFilesTest, EveryNameIsOneFlatFileInsideTheDirectory) {
  const struct {
    const char* name;
    const char* host_name;
  } cases[] = {
      {"10_vkp_feature_table", "10_vkp_feature_table"},
      {"../escape", "%2E.%2Fescape"},
      {"/data/system/vextal/B/bg.bmp", "%2Fdata%2Fsystem%2Fvextal%2FB%2Fbg.bmp"},
      {"..", "%2E."},
      {".hidden", "%2Ehidden"},
      {"a b%\xff", "a%20b%25%FF"},
  };
  std::set<std::string> expected;
  for (const auto& c : cases) {
    Store(c.name, c.name);
    expected.insert(c.host_name);
    EXPECT_EQ(HostFile(StorageDir() + "/" + c.host_name), c.name);
  }
  // Comparing the whole listing also shows that no temporary file stayed behind, and the next
  // check that nothing landed beside the directory.
  EXPECT_EQ(Listing(StorageDir()), expected);
  EXPECT_EQ(Listing(runtime_), std::set<std::string>{TRUSTY_STORAGE_DIR_NAME});
  struct stat st;
  ASSERT_EQ(stat(StorageDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StorageFilesTest, APlantedSymbolicLinkIsNeitherReadNorWrittenThrough) {
  const std::string target = runtime_ + "/target";
  std::ofstream(target) << "secret";
  Store("probe", "x");  // creates the directory
  ASSERT_EQ(symlink(target.c_str(), (StorageDir() + "/1_2").c_str()), 0);

  storage_session_t session = OpenSession();
  file_handle_t file = 0;
  EXPECT_EQ(storage_open_file(session, &file, "1_2", STORAGE_FILE_OPEN_CREATE, 0), ERR_NOT_ALLOWED);
  // Truncating needs no old content, yet the open loads the file first, so the link is refused
  // before any change is pending.
  EXPECT_EQ(storage_open_file(session, &file, "1_2", STORAGE_FILE_OPEN_TRUNCATE, 0), ERR_NOT_ALLOWED);
  storage_close_session(session);
  EXPECT_EQ(HostFile(target), "secret");
  EXPECT_EQ(trusty_storage_host_peek("1_2", nullptr, 0), -1);

  // A FIFO is not a link, so O_NOFOLLOW would let it pass; the regular-file rule is what refuses
  // it.
  ASSERT_EQ(mkfifo((StorageDir() + "/fifo").c_str(), 0600), 0);
  session = OpenSession();
  EXPECT_EQ(storage_open_file(session, &file, "fifo", STORAGE_FILE_OPEN_CREATE, 0), ERR_NOT_ALLOWED);
  storage_close_session(session);
}

TEST_F(StorageFilesTest, ADirectoryThatIsNotPrivateIsRefused) {
  Store("f", "x");
  storage_session_t session = 0;
  ASSERT_EQ(chmod(StorageDir().c_str(), 0750), 0);
  EXPECT_EQ(storage_open_session(&session, STORAGE_CLIENT_TD_PORT), ERR_NOT_ALLOWED);
  // Each condition is undone before the next, so every refusal has a single cause.
  ASSERT_EQ(chmod(StorageDir().c_str(), 0700), 0);
  if (geteuid() == 0) {  // only root can give the directory away
    ASSERT_EQ(chown(StorageDir().c_str(), 65534, 65534), 0);
    EXPECT_EQ(storage_open_session(&session, STORAGE_CLIENT_TD_PORT), ERR_NOT_ALLOWED);
    ASSERT_EQ(chown(StorageDir().c_str(), 0, 0), 0);
  }
  // The link leads to a directory that is itself private and owned by this user, so only the link
  // can be the reason for the refusal.
  fs::rename(StorageDir(), runtime_ + "/elsewhere");
  ASSERT_EQ(symlink((runtime_ + "/elsewhere").c_str(), StorageDir().c_str()), 0);
  EXPECT_EQ(storage_open_session(&session, STORAGE_CLIENT_TD_PORT), ERR_NOT_ALLOWED);
  EXPECT_EQ(trusty_storage_host_open_sessions(), 0u);
}

TEST_F(StorageFilesTest, ADeadProcessLeavesEachFileAsItsLastCommit) {
  int status = InChild([this] {
    Store("a", "first");
    Store("a", "second, longer");
    Store("b", "other file");
    storage_session_t session = OpenSession();
    file_handle_t file = 0;
    storage_open_file(session, &file, "a", 0, 0);
    // Has no commit flag, so the change exists only in the child's memory and dies with it.
    storage_write(file, 0, "uncommitted", 11, 0);
    _exit(3);  // dies holding the open session
  });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(Committed("a"), "second, longer");
  EXPECT_EQ(Committed("b"), "other file");
}

TEST_F(StorageFilesTest, ACrashInsideACommitKeepsThePreviousContent) {
  Store("a", "committed");
  int status = InChild([this] {
    // Armed in the child only. Status 9 shows that the process ended inside the commit, since
    // returning from the lambda would give 0.
    trusty_storage_host_crash_in_commit(0, 9);
    Store("a", "never replaces it");
  });
  EXPECT_EQ(status, 9);
  // Read straight from the host, because opening a session here would remove the leftover that the
  // next line looks for.
  EXPECT_EQ(HostFile(StorageDir() + "/a"), "committed");
  EXPECT_EQ(Listing(StorageDir()), (std::set<std::string>{".tmp-a", "a"}));  // the crash's leftover

  storage_close_session(OpenSession());  // the next first session clears it
  EXPECT_EQ(Listing(StorageDir()), std::set<std::string>{"a"});
  // Shows that the earlier crash does not stand in the way of a later commit to the same file.
  Store("a", "rewritten");
  EXPECT_EQ(Committed("a"), "rewritten");
}

}  // namespace
