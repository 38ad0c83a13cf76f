/*
 * Exercises the profile functions and the TIniFile class against real files in a temporary folder.
 * A test usually writes raw bytes, calls the reader or the writer, then compares the returned
 * value and the whole file text, so line ends, order and untouched lines count too. Failed writes
 * are checked from several sides: the errno value, the old text, and the number of directory
 * entries, which shows up a forgotten temporary file. Some tests need a second actor and bring in
 * an ordinary user, a forked process or a lock holder. Where the system does not allow that, the
 * part is skipped or left out.
 */
#include "platform/win/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lock_holder.h"
#include "ordinary_user.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sleep.h"

namespace {

using test_support::as_ordinary_user;
using test_support::ordinary_gid;
using test_support::ordinary_uid;
using test_support::running_as_root;

// Gives each test a fresh folder and short helpers around one settings file in it. The file itself
// is not created by SetUp, so a test that writes nothing starts with a missing file.
class Profile : public ::testing::Test {
 protected:
  // The process id in the name keeps test programs that run at the same time out of each other's
  // folders.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("rontavel-profile-" + std::to_string(::getpid()));
  // Built from dir, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  std::string ini = (dir / "fpinit.ini").string();

  void SetUp() override { std::filesystem::create_directories(dir); }
  // A test may have taken rights away from the folder, and without write and search permission its
  // entries could not be removed. The owner's rights are therefore added back first.
  void TearDown() override {
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir);
  }
  // Hands back the bytes unparsed, with \r\n visible to the comparison. A missing file reads as an
  // empty string.
  std::string read() const {
    std::ifstream in(ini, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole content. The unnamed stream is closed at the end of the statement, so the
  // bytes are in the file before the next call reads it.
  void write(const std::string& bytes) const { std::ofstream(ini, std::ios::binary) << bytes; }
  // Also checks that the returned count equals the length of the text in the buffer. The size may
  // be 1 to 300: more would overrun the buffer, and with 0 nothing need be written, which would
  // leave strlen reading uninitialised bytes.
  std::string get(const char* section, const char* key, const char* def = "none", unsigned size = 300) const {
    char buffer[300];
    const unsigned n = GetPrivateProfileString(section, key, def, buffer, size, ini.c_str());
    EXPECT_EQ(n, std::strlen(buffer));
    return std::string(buffer, n);
  }
  // The cast brings negative numbers back as such. The unusual default of -7 tells "default used"
  // apart from a parsed 0.
  int get_int(const char* section, const char* key, int def = -7) const {
    return static_cast<int>(GetPrivateProfileInt(section, key, def, ini.c_str()));
  }
  // As root, hands a path to the ordinary user, who then owns it.
  static void give_to_ordinary_user(const std::filesystem::path& path) {
    // Without root the files already belong to the user running the test, and there is nothing to
    // hand over.
    if (running_as_root()) {
      ASSERT_EQ(::chown(path.c_str(), ordinary_uid, ordinary_gid), 0) << path;
    }
  }
  // Counts direct entries of any kind, so folders, links and pipes are included.
  std::size_t files_in_dir() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
  }
};

TEST_F(Profile, MissingFileOrKeyGivesTheDefault) {
  EXPECT_EQ(get("Communication", "Port", "COM1"), "COM1");
  EXPECT_EQ(get("Communication", "Port", nullptr), "");
  EXPECT_EQ(get("Communication", "Port", "medium  "), "medium");  // trailing blanks of a default go
  EXPECT_EQ(get_int("UkrVer", "Version", -1), -1);
  write("[Communication]\r\nPort=COM2\r\n");
  EXPECT_EQ(get("Communication", "Speed", "9600"), "9600");
  EXPECT_EQ(get("Other", "Port", "x"), "x");
  // A null section or key simply gives the default; no list of names is returned.
  EXPECT_EQ(get(nullptr, "Port", "x"), "x");
  EXPECT_EQ(get("Communication", nullptr, "x"), "x");
  EXPECT_EQ(get_int("Communication", "Speed", 5), 5);
}

// Blanks and tabs are dropped around names in the file, around the names passed in, and around
// values. The value keeps its own case: com5 stays com5.
TEST_F(Profile, NamesWithoutCaseAndBlanksAroundNamesAndValues) {
  write("[ communication ]\r\n  PORT =  com5  \r\nSpeed=\t19200\t\r\n");
  EXPECT_EQ(get("Communication", "Port"), "com5");
  EXPECT_EQ(get("COMMUNICATION", "port"), "com5");
  EXPECT_EQ(get(" Communication", "Speed "), "19200");
}

// The size includes the closing zero, so 10 leaves room for the nine characters "COM1 and ". Its
// last blank stays, since it was not at the edge of the full value. A default is cut the same way:
// size 5 gives "Tarv".
TEST_F(Profile, AValueLongerThanTheBufferArrivesCut) {
  write("[Communication]\r\nPort=COM1 and more letters\r\n");
  EXPECT_EQ(get("Communication", "Port", "", 10), "COM1 and ");
  EXPECT_EQ(get("Communication", "Port", "", 1), "");
  EXPECT_EQ(get("Communication", "Missing", "Tarvox.log", 5), "Tarv");
  // Called directly rather than through get, because a zero size must leave the buffer as it was.
  // A null buffer likewise gives 0.
  char untouched[4] = "abc";
  EXPECT_EQ(GetPrivateProfileString("Communication", "Port", "", untouched, 0, ini.c_str()), 0u);
  EXPECT_STREQ(untouched, "abc");
  EXPECT_EQ(GetPrivateProfileString("Communication", "Port", "", nullptr, 10, ini.c_str()), 0u);
}

// Digits are read up to the first other character, so 12abc is 12 and abc is 0, not the default.
// Only an empty or missing value falls back to -7. The value of f is 2^32 + 1 and keeps its low 32
// bits, which is 1.
TEST_F(Profile, Integers) {
  write("[S]\r\na=5\r\nb= -1\r\nc=12abc\r\nd=abc\r\ne=\r\nf=4294967297\r\ng=+3\r\n");
  EXPECT_EQ(get_int("S", "a"), 5);
  EXPECT_EQ(get_int("S", "b"), -1);
  EXPECT_EQ(get_int("S", "c"), 12);
  EXPECT_EQ(get_int("S", "d"), 0);
  EXPECT_EQ(get_int("S", "e"), -7);  // empty: the default
  EXPECT_EQ(get_int("S", "f"), 1);   // wraps as the Windows function does
  EXPECT_EQ(get_int("S", "g"), 3);
  EXPECT_EQ(get_int("S", "h"), -7);
}

// COM9 stands before any header and belongs to no section. COM2 wins over both the repeated key
// and the repeated section. Speed is found although only the second [Communication] has it, so the
// search goes on when the first section lacks the key.
TEST_F(Profile, TheFirstSectionAndKeyOfANameCount) {
  write("Port=COM9\r\n[Communication]\r\nPort=COM2\r\nPort=COM3\r\n[Communication]\r\nPort=COM4\r\nSpeed=1\r\n");
  EXPECT_EQ(get("Communication", "Port"), "COM2");
  EXPECT_EQ(get("Communication", "Speed"), "1");
}

TEST_F(Profile, CreatingTheFileWritesSectionsAndKeysInOrder) {
  const char* entries[][3] = {
      {"CountryMode", "Country code", "0"}, {"Fiscal Printer", "ExtendedTax", "1"}, {"LogFile", "Log", "0"},
      {"LogFile", "LogName", "tarvox.log"}, {"Communication", "Port", "COM1"},      {"Communication", "Speed", "9600"},
      {"Communication", "NCase", "1"},
  };
  // Each call is a separate change of the file: a new section goes to the end, a new key to the
  // end of its section.
  for (const auto& e : entries) ASSERT_TRUE(WritePrivateProfileString(e[0], e[1], e[2], ini.c_str()));
  EXPECT_EQ(read(),
            "[CountryMode]\r\nCountry code=0\r\n[Fiscal Printer]\r\nExtendedTax=1\r\n[LogFile]\r\nLog=0\r\n"
            "LogName=tarvox.log\r\n[Communication]\r\nPort=COM1\r\nSpeed=9600\r\nNCase=1\r\n");
  EXPECT_EQ(get("Communication", "Speed"), "9600");
  EXPECT_EQ(files_in_dir(), 1u);  // no temporary file stays behind
}

// The replaced line keeps the file's spelling "port" but loses the blanks around the equals sign
// and the old text after it, "; old" included. NCase goes in before the blank line that closes the
// section. Bare \n ends become \r\n, and the unfinished last line gets an end, so that the new
// header starts on a line of its own.
TEST_F(Profile, WritingKeepsEveryOtherLineAndItsOrder) {
  write("; settings\n[Communication]\nport = COM1 ; old\nSpeed=9600\n\n[LogFile]\r\nLog=0\r\nodd line");
  ASSERT_TRUE(WritePrivateProfileString("communication", "Port", "COM5", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Communication", "NCase", "17", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("UkrVer", "Version", "2", ini.c_str()));
  EXPECT_EQ(read(),
            "; settings\r\n[Communication]\r\nport=COM5\r\nSpeed=9600\r\nNCase=17\r\n\r\n[LogFile]\r\nLog=0\r\n"
            "odd line\r\n[UkrVer]\r\nVersion=2\r\n");
}

// A key with nothing after the equals sign counts as present, so reading gives "" and not the
// default.
TEST_F(Profile, WritingAnEmptyValueKeepsTheKey) {
  ASSERT_TRUE(WritePrivateProfileString("HF", "HF1", "", ini.c_str()));
  EXPECT_EQ(read(), "[HF]\r\nHF1=\r\n");
  EXPECT_EQ(get("HF", "HF1", "default"), "");
}

// Names and values land in the file as plain lines, so a line break in any of them would add lines
// of its own. An equals sign in a key or a closing bracket in a section would be read back as a
// different name.
TEST_F(Profile, LineBreaksCannotForgeEntries) {
  write("[HF]\r\nHF1=a\r\n");
  EXPECT_FALSE(WritePrivateProfileString("HF", "HF1", "x\r\n[Communication]\r\nPort=COM9", ini.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("HF\n", "HF1", "x", ini.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("HF", "H\rF", "x", ini.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("HF", "a=b", "x", ini.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("H]F", "a", "x", ini.c_str()));
  errno = 0;
  // A null value is refused with EINVAL and does not delete the key.
  EXPECT_FALSE(WritePrivateProfileString("HF", "HF1", nullptr, ini.c_str()));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(read(), "[HF]\r\nHF1=a\r\n");
}

TEST_F(Profile, AFailedWriteLeavesTheOldFileAndSaysWhy) {
  errno = 0;
  // The missing folder is not created.
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (dir / "no" / "such.ini").c_str()));
  EXPECT_EQ(errno, ENOENT);

  // As the ordinary user who owns the folder and the file, so that the modes bind.
  write("[S]\r\nk=old\r\n");
  give_to_ordinary_user(dir);
  give_to_ordinary_user(ini);
  // In the first case the file itself is writable, yet the write is expected to fail because of
  // the folder.
  const struct {
    mode_t folder, file;
  } cases[] = {
      {0500, 0644},  // the folder takes no new file
      {0700, 0444},  // the file may be read, not written
      {0700, 0200},  // nor read
      {0700, 0000},
  };
  for (const auto& c : cases) {
    ::chmod(dir.c_str(), c.folder);
    ::chmod(ini.c_str(), c.file);
    // Returns the errno of the failed write, or a negative number for a wrong outcome: -1 the
    // write succeeded, -2 the exception carried another code, -3 no exception came. The errno is
    // saved at once, as the later calls may change it.
    const auto error = as_ordinary_user([&] {
      if (WritePrivateProfileString("S", "k", "new", ini.c_str())) return -1;
      const int write_error = errno;
      try {
        TIniFile(ini).WriteString("S", "k", "new");
      } catch (const EIniFileException& e) {
        return e.ErrorCode == write_error ? write_error : -2;
      }
      return -3;
    });
    ::chmod(dir.c_str(), 0700);
    if (!error) GTEST_SKIP() << "cannot run as the ordinary user " << ordinary_uid;
    EXPECT_EQ(*error, EACCES) << std::oct << c.folder << " " << c.file;
    struct stat st;
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    // The mode is compared before the next line opens it up again for read(), which could not open
    // a file of mode 0200 or 0000 without root.
    EXPECT_EQ(st.st_mode & 0777, c.file);
    ::chmod(ini.c_str(), 0644);
    EXPECT_EQ(read(), "[S]\r\nk=old\r\n");
    EXPECT_EQ(files_in_dir(), 1u);
  }
}

// The target decides, also through one or two links. Nothing reads from the pipe, so a plain
// blocking open for writing would hang here instead of failing.
TEST_F(Profile, WhatIsNoRegularFileIsRefusedAndStaysAsItWas) {
  const auto entry = [this](const char* name) { return (dir / name).string(); };
  std::filesystem::create_symlink(entry("missing.ini"), entry("dangling.ini"));
  std::filesystem::create_directory(entry("folder.ini"));
  ASSERT_EQ(::mkfifo(entry("pipe").c_str(), 0644), 0);
  std::filesystem::create_symlink(entry("pipe"), entry("pipe.ini"));
  std::filesystem::create_symlink(entry("pipe.ini"), entry("link-to-link.ini"));
  struct Case {
    std::string file;
    int error;
  };
  std::vector<Case> cases = {
      {entry("dangling.ini"), ENOENT}, {entry("folder.ini"), EISDIR},      {entry("pipe"), EPERM},
      {entry("pipe.ini"), EPERM},      {entry("link-to-link.ini"), EPERM},
  };
  // A device node of our own (the null device), where the system lets us make one.
  const bool device = ::mknod(entry("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  // Making a device node needs a privilege, so these two cases join only when mknod succeeded.
  if (device) {
    std::filesystem::create_symlink(entry("null"), entry("device.ini"));
    cases.push_back({entry("device.ini"), EPERM});
    cases.push_back({entry("null"), EPERM});
  }
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", c.file.c_str())) << c.file;
    EXPECT_EQ(errno, c.error) << c.file;
  }
  // A refused write must neither replace a link by a file nor create the target that a dangling
  // link names.
  EXPECT_TRUE(std::filesystem::is_symlink(entry("dangling.ini")));
  EXPECT_FALSE(std::filesystem::exists(entry("missing.ini")));
  EXPECT_TRUE(std::filesystem::is_empty(entry("folder.ini")));
  EXPECT_TRUE(std::filesystem::is_fifo(entry("pipe")));
  EXPECT_TRUE(std::filesystem::is_symlink(entry("pipe.ini")));
  if (device) {
    struct stat st;
    ASSERT_EQ(::stat(entry("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_TRUE(std::filesystem::is_symlink(entry("device.ini")));
  }
  // Five entries are made above: two links to or through the pipe, the pipe, the folder and the
  // dangling link. The device node and its link make seven. The name missing.ini never exists.
  EXPECT_EQ(files_in_dir(), device ? 7u : 5u) << "no temporary file stays behind";
}

// Two processes of two threads each, every writer with keys of its own.
TEST_F(Profile, WritersInParallelLoseNoKey) {
  // Four writers with 150 keys each give 600 keys in one section. If two writers read the same old
  // text and each wrote it back with its own key, one key would be lost.
  constexpr int keys_per_writer = 150;
  const auto write_keys = [this](const std::string& writer) {
    bool all = true;
    for (int i = 0; i < keys_per_writer; ++i) {
      const std::string key = writer + std::to_string(i);
      // The call stands before "&& all", so a writer goes on with its remaining keys after a
      // failure.
      all = WritePrivateProfileString("S", key.c_str(), std::to_string(i).c_str(), ini.c_str()) && all;
    }
    return all;
  };
  const auto two_writers = [&](const std::string& name) {
    bool first = false;
    std::thread other([&] { first = write_keys(name + "a"); });
    const bool second = write_keys(name + "b");
    // The join also makes it valid to read first, which the other thread sets.
    other.join();
    return first && second;
  };
  // The fork comes before this test starts its threads, since a child receives only the thread
  // that called fork.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit ends the child here, without the fixture's TearDown, which would delete the folder under
  // the parent.
  if (child == 0) ::_exit(two_writers("child") ? 0 : 1);
  EXPECT_TRUE(two_writers("parent"));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  int found = 0;
  for (const char* writer : {"childa", "childb", "parenta", "parentb"})
    for (int i = 0; i < keys_per_writer; ++i)
      found += get("S", (writer + std::to_string(i)).c_str()) == std::to_string(i);
  EXPECT_EQ(found, 4 * keys_per_writer);
  EXPECT_EQ(files_in_dir(), 1u);
}

// A lock that another process keeps (a stuck copy of the program, a backup
// tool, `flock fpinit.ini sleep 600`): the write waits two seconds at most,
// then fails with the file as it was.
TEST_F(Profile, ALockHeldByAnotherProcessFailsTheWriteWithinTwoSeconds) {
  write("[S]\r\nk=old\r\n");
  struct stat before;
  ASSERT_EQ(::stat(ini.c_str(), &before), 0);
  unsigned waited = 0;
  // The replacement adds up the milliseconds asked for and does not sleep, so the two seconds are
  // counted, not spent.
  const Sleeper previous = rtl::set_sleeper([&waited](unsigned ms) { waited += ms; });
  {
    const test_support::LockHolder holder(ini);
    ASSERT_TRUE(holder.holding());
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "new", ini.c_str()));
    EXPECT_EQ(errno, EWOULDBLOCK);
    // Checked before the second attempt below, whose waits are added to the same counter.
    EXPECT_EQ(waited, 2000u);
    try {
      TIniFile(ini).WriteString("S", "k", "new");
      ADD_FAILURE() << "no exception";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.ErrorCode, EWOULDBLOCK);
    }
    // Reading takes no lock.
    EXPECT_EQ(get("S", "k"), "old");
  }
  rtl::set_sleeper(previous);
  struct stat after;
  ASSERT_EQ(::stat(ini.c_str(), &after), 0);
  EXPECT_EQ(read(), "[S]\r\nk=old\r\n");
  // A renamed copy would have another inode number, and a rewrite in place would normally move the
  // modification time. Equal text alone would show neither.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(files_in_dir(), 1u);
  // Let go, the lock is the writer's at once.
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "new", ini.c_str()));
  EXPECT_EQ(read(), "[S]\r\nk=new\r\n");
}

TEST_F(Profile, ReplacingKeepsTheModeAndOwnerAndWritesThroughALink) {
  write("[S]\r\nk=old\r\n");
  ::chmod(ini.c_str(), 0640);
  give_to_ordinary_user(ini);  // rewritten by root, the file stays its owner's
  const auto link = dir / "link.ini";
  std::filesystem::create_symlink(ini, link);
  // Writes by the link's name. A copy renamed onto that name would turn the link into a regular
  // file and leave the old text in its target.
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "new", link.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read(), "[S]\r\nk=new\r\n");
  struct stat st;
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  if (running_as_root()) {
    EXPECT_EQ(st.st_uid, ordinary_uid);
    EXPECT_EQ(st.st_gid, ordinary_gid);
  }
}

TEST_F(Profile, DamagedFilesAreReadWithoutACrash) {
  const std::string long_value(1 << 20, 'x');
  // Each file is read through both interfaces and then written to, so damage must not stop a later
  // write from being found again. A null port marks the case with the one-megabyte value, whose
  // expected text is cut.
  const struct {
    std::string bytes;
    const char* port;  // what [Communication] Port reads
  } cases[] = {
      {"Port=COM3\r\n", "none"},                    // no section header
      {"[Communication]\r\nPort=COM3", "COM3"},     // no final line end
      {"[Communication", "none"},                   // header not closed, nothing else
      {"[Communication\r\nPort=COM3\r\n", "COM3"},  // header not closed
      {std::string("\xFF\xFE\0\x01[Communication]\0\r\nPort=CO\0M\r\n", 30), "none"},
      {std::string("[Communication]\r\nPort=C\x01\xFF\r\n"), "C\x01\xFF"},  // binary bytes in a value
      {"[Communication]\r\n" + long_value + "\r\nPort=" + long_value + "\r\n", nullptr},
      {"]]]===[[[\r\n=\r\n[]\r\n=x\r\n[Communication]\r\n=\r\nPort\r\nPort==\r\n", "="},
      {std::string(1 << 16, '\n'), "none"},
  };
  for (const auto& c : cases) {
    write(c.bytes);
    const std::string port = get("Communication", "Port");
    if (c.port)
      EXPECT_EQ(port, c.port);
    else
      EXPECT_EQ(port, long_value.substr(0, 299));
    EXPECT_EQ(get_int("Communication", "Speed", 9600), 9600);
    TIniFile file(ini);
    if (!c.port) {
      // ReadString has a larger limit of its own and cuts the same value at 2047 characters.
      EXPECT_EQ(file.ReadString("Communication", "Port", "").size(), 2047u);
    }
    EXPECT_TRUE(WritePrivateProfileString("Communication", "NCase", "1", ini.c_str()));
    EXPECT_EQ(get("Communication", "NCase"), "1");
  }
}

// The writer adds a pair of quotes when the value has blanks at its edges or is itself quoted, and
// the reader takes one pair off. So "quoted" is stored with doubled quotes and comes back with one
// pair. Single quotes count as a pair too, while a lone quote stays part of the value.
TEST_F(Profile, BlanksAtTheEdgesOfAValueSurviveThroughQuotes) {
  // A centred header line keeps its blanks; quotes read from a file are dropped as a pair.
  const char* centred = "           Shop      ";
  ASSERT_TRUE(WritePrivateProfileString("HF", "HF1", centred, ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("HF", "HF2", "\"quoted\"", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("HF", "HF3", "plain text", ini.c_str()));
  EXPECT_EQ(read(), "[HF]\r\nHF1=\"           Shop      \"\r\nHF2=\"\"quoted\"\"\r\nHF3=plain text\r\n");
  EXPECT_EQ(get("HF", "HF1"), centred);
  EXPECT_EQ(get("HF", "HF2"), "\"quoted\"");
  EXPECT_EQ(get("HF", "HF3"), "plain text");
  write("[HF]\r\nA='x'\r\nB=\"y\r\nC=\"\r\n");
  EXPECT_EQ(get("HF", "A"), "x");
  EXPECT_EQ(get("HF", "B"), "\"y");
  EXPECT_EQ(get("HF", "C"), "\"");
}

// The class differs from the plain functions in places: 0x1F is read as 31, the text abc gives the
// default and not 0, and a default keeps its trailing blanks.
TEST_F(Profile, IniFileClass) {
  write("[HF]\r\nHF=5\r\nHF1=  Магазин  \r\nHex=0x1F\r\nBad=abc\r\nOff=0\r\n");
  TIniFile file(ini);
  EXPECT_EQ(file.FileName(), ini);
  EXPECT_TRUE(file.ReadBool("HF", "HF", false));
  EXPECT_FALSE(file.ReadBool("HF", "Off", true));
  EXPECT_FALSE(file.ReadBool("HF", "Missing", false));
  EXPECT_EQ(file.ReadInteger("HF", "HF", 0), 5);
  EXPECT_EQ(file.ReadInteger("HF", "Hex", 0), 31);
  EXPECT_EQ(file.ReadInteger("HF", "Bad", 4), 4);
  EXPECT_EQ(file.ReadString("HF", "HF1", "-"), "Магазин");
  EXPECT_EQ(file.ReadString("HF", "HF2", "-"), "-");
  EXPECT_EQ(file.ReadString("HF", "HF3", "  centred  "), "  centred  ");  // a default stays whole

  file.WriteBool("HF", "HF", true);
  file.WriteInteger("HF", "HF2", -12);
  file.WriteString("HF", "HF20", "line");
  // HF1 keeps its blanks in the file although reading trims them, since the writes touch only
  // their own keys. HF, HF2 and HF20 are told apart by the whole name, not by a common beginning.
  EXPECT_EQ(read(), "[HF]\r\nHF=1\r\nHF1=  Магазин  \r\nHex=0x1F\r\nBad=abc\r\nOff=0\r\nHF2=-12\r\nHF20=line\r\n");

  // The exception carries the cause.
  const auto error_of = [](TIniFile& f, const char* value) {
    try {
      f.WriteString("HF", "HF1", value);
    } catch (const EIniFileException& e) {
      return e.ErrorCode;
    }
    return 0;
  };
  TIniFile nowhere((dir / "no" / "such.ini").string());
  EXPECT_EQ(error_of(nowhere, "x"), ENOENT);
  EXPECT_EQ(error_of(file, "a\nb"), EINVAL);
  std::filesystem::create_directory(dir / "folder.ini");
  TIniFile folder((dir / "folder.ini").string());
  EXPECT_EQ(error_of(folder, "x"), EISDIR);
}

}  // namespace
