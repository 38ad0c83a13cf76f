// Settings files that a renamed copy would change: a file of another owner that
// the user may write, a file with a second name. They are rewritten in place,
// and a write that fails or is signalled midway still leaves a whole text.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ordinary_user.h"
#include "platform/win/profile.h"

namespace {

namespace fs = std::filesystem;
using test_support::as_ordinary_user;
using test_support::ordinary_gid;
using test_support::ordinary_uid;
using test_support::running_as_root;

// A user of the shop who is not the one the test runs the writer as.
constexpr uid_t other_uid = 4242;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Writes the key as the ordinary user: 0, or the write's errno.
std::optional<int> write_as_ordinary_user(const fs::path& file, const char* value) {
  return as_ordinary_user([&] { return WritePrivateProfileString("S", "k", value, file.c_str()) ? 0 : errno; });
}

class InPlace : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }

  const fs::path dir = fs::temp_directory_path() / ("rontavel-in-place-" + std::to_string(::getpid()));
  const fs::path ini = dir / "fpinit.ini";
};

// The shop's accounts share the settings folder: the file belongs to another
// user, and its group, which the writer is in, may write it.
TEST_F(InPlace, AGroupWritableFileOfAnotherOwnerKeepsItsOwnerGroupAndMode) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to make a file of another owner";
  write_text(ini, "[S]\r\nk=old\r\n");
  for (const fs::path& path : {dir, ini}) ASSERT_EQ(::chown(path.c_str(), other_uid, ordinary_gid), 0);
  ::chmod(dir.c_str(), 0770);
  ::chmod(ini.c_str(), 0660);
  const struct stat before = stat_of(ini);

  const auto result = write_as_ordinary_user(ini, "new");
  if (!result) GTEST_SKIP() << "cannot run as the ordinary user";
  EXPECT_EQ(*result, 0);
  EXPECT_EQ(read_text(ini), "[S]\r\nk=new\r\n");
  const struct stat after = stat_of(ini);
  EXPECT_EQ(after.st_uid, other_uid);
  EXPECT_EQ(after.st_gid, ordinary_gid);
  EXPECT_EQ(after.st_mode & 07777, 0660u);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(entries(), 1u) << "no copy stays behind";
}

// Both names read the new text: the file is not split.
TEST_F(InPlace, AFileWithASecondNameKeepsItsLinks) {
  const fs::path other_name = dir / "shared.ini";
  write_text(ini, "[S]\r\nk=old\r\nlong=" + std::string(5000, 'x') + "\r\n");
  fs::create_hard_link(ini, other_name);
  ::chmod(ini.c_str(), 0640);
  if (running_as_root()) {
    for (const fs::path& path : {dir, ini}) ASSERT_EQ(::chown(path.c_str(), ordinary_uid, ordinary_gid), 0);
  }
  const struct stat before = stat_of(ini);

  const auto result = write_as_ordinary_user(ini, "new");
  if (!result) GTEST_SKIP() << "cannot run as the ordinary user";
  EXPECT_EQ(*result, 0);
  const std::string expected = "[S]\r\nk=new\r\nlong=" + std::string(5000, 'x') + "\r\n";
  EXPECT_EQ(read_text(ini), expected);
  EXPECT_EQ(read_text(other_name), expected);
  const struct stat after = stat_of(ini);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  // A shorter text leaves nothing of the longer one behind.
  ASSERT_TRUE(WritePrivateProfileString("S", "long", "y", ini.c_str()));
  EXPECT_EQ(read_text(other_name), "[S]\r\nk=new\r\nlong=y\r\n");
  EXPECT_EQ(entries(), 2u);
}

// Runs the work in a child process and hands back its exit code, or nothing
// when the child did not exit normally.
std::optional<int> in_child(const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) ::_exit(work());
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

constexpr int cannot_mount = 100;

// A small file system of its own, mounted in a mount namespace of the child
// that runs the work, so that no mount outlives the test. The work gets the
// folder and, once the old text is in place, fills what room is left.
std::optional<int> on_a_small_file_system(const fs::path& folder, const std::function<int(const fs::path&)>& work) {
  return in_child([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
      return cannot_mount;
    return work(folder);
  });
}

void fill(const fs::path& folder) {
  std::ofstream filler(folder / "filler", std::ios::binary);
  const std::string block(4096, 'f');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
  }
}

// Neither the renamed copy nor a write in place (the file has a second name)
// finds the room that a longer text needs: the old text stays whole, and the
// file untouched (the room is asked for before a byte changes).
TEST_F(InPlace, AFullFileSystemLeavesTheOldTextWhole) {
  const std::string old_text = "[S]\r\nk=old\r\n";
  const std::string long_value(64 * 1024, 'v');
  const auto result = on_a_small_file_system(dir, [&](const fs::path& folder) {
    const fs::path copied = folder / "copied.ini", linked = folder / "linked.ini";
    write_text(copied, old_text);
    write_text(linked, old_text);
    fs::create_hard_link(linked, folder / "second-name.ini");
    fill(folder);
    int failures = 0;
    for (const fs::path& file : {copied, linked}) {
      const struct stat before = stat_of(file);
      errno = 0;
      const bool written = WritePrivateProfileString("S", "k", long_value.c_str(), file.c_str());
      const struct stat after = stat_of(file);
      failures += !written && errno == ENOSPC && read_text(file) == old_text && after.st_ino == before.st_ino &&
                  after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    }
    const bool nothing_left = std::distance(fs::directory_iterator(folder), {}) == 4;
    return failures == 2 && nothing_left && stat_of(linked).st_nlink == 2 ? 0 : 1;
  });
  if (result == cannot_mount) GTEST_SKIP() << "cannot mount a file system of the test's own";
  EXPECT_EQ(result, 0);
}

// The room is there, but the write stops midway (here at the file size limit,
// as a quota or a copy-on-write file system may stop it): the old text goes back.
TEST_F(InPlace, AWriteThatStopsMidwayPutsTheOldTextBack) {
  const std::string old_text = "[S]\r\nk=old\r\n" + std::string(100, ';') + "\r\n";
  write_text(ini, old_text);
  fs::create_hard_link(ini, dir / "second-name.ini");
  const auto result = in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8192, 8192};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    errno = 0;
    const bool written = WritePrivateProfileString("S", "k", std::string(20000, 'v').c_str(), ini.c_str());
    return !written && errno == EFBIG ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_text(ini), old_text);
  EXPECT_EQ(fs::file_size(ini), old_text.size());
}

// A child traced by the test, which sends it the signal as it enters its first
// pwrite: the moment the file begins to change. The child has a second thread,
// as the program has Qt's, which the signal may reach instead. Its wait status
// once it has ended, or nothing when it cannot be traced.
std::optional<int> signalled_when_writing(int signal, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(cannot_mount);
    ::raise(SIGSTOP);
    std::thread([] {
      for (;;) ::pause();
    }).detach();
    work();
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return std::nullopt;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool sent = false;
  int pass_on = 0;  // the first stop, the child's own SIGSTOP, is not passed on
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, pass_on) != 0) return std::nullopt;
    pass_on = 0;
    if (::waitpid(child, &status, 0) != child) return std::nullopt;
    if (WIFEXITED(status) || WIFSIGNALED(status)) return status;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_on = WSTOPSIG(status);  // a signal for the child: it gets it
      continue;
    }
    __ptrace_syscall_info info{};
    if (!sent && ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 &&
        info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_pwrite64) {
      ::kill(child, signal);
      sent = true;
    }
  }
}

// A logout (SIGHUP, SIGTERM) or ^C while the file is rewritten in place: the
// signal waits until the new text is whole, then ends the program as before.
TEST_F(InPlace, ASignalMidwayLeavesTheNewTextWholeAndStillEndsTheProgram) {
  const std::string long_text = "[S]\r\nk=" + std::string(200000, 'o') + "\r\n";
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
    write_text(ini, long_text);
    fs::remove(dir / "second-name.ini");
    fs::create_hard_link(ini, dir / "second-name.ini");
    const auto status = signalled_when_writing(signal, [this] {
      // The shorter text: a write cut before the end would leave the old one's tail.
      WritePrivateProfileString("S", "k", "new", ini.c_str());
    });
    if (!status) GTEST_SKIP() << "cannot trace a child process";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << signal << " status " << *status;
    EXPECT_EQ(read_text(ini), "[S]\r\nk=new\r\n") << signal;
  }
}

}  // namespace
