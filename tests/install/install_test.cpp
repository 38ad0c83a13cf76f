// The install: `cmake --install` of this build into a scratch prefix of the test's own puts the program, the
// udev rule and the menu entry where a Debian system looks for them, and the entry passes desktop-file-validate.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shell command's exit status, with what it printed (both streams) in `output`.
int run(const std::string& command, std::string& output) {
  const fs::path log = fs::path(RONTAVEL_INSTALL_SCRATCH) / "command.log";
  const int status = std::system((command + " >'" + log.string() + "' 2>&1").c_str());
  output = read_file(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(RONTAVEL_INSTALL_SCRATCH);
    fs::create_directories(RONTAVEL_INSTALL_SCRATCH);
    std::string output;
    ASSERT_EQ(run("'" RONTAVEL_CMAKE "' --install '" RONTAVEL_BUILD_DIR "' --prefix '" + prefix.string() + "'", output),
              0)
        << output;
  }

  const fs::path prefix = fs::path(RONTAVEL_INSTALL_SCRATCH) / "usr";
};

TEST_F(Install, TheProgramGoesOnThePath) {
  const fs::path program = prefix / "bin/rontavel";
  struct stat st;
  ASSERT_EQ(::stat(program.c_str(), &st), 0) << program;
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0755, 0755u);
  EXPECT_EQ(read_file(program).substr(0, 4),
            "\x7f"
            "ELF");
}

// udev reads /usr/lib/udev/rules.d; the seat's rules act on the uaccess tag in 73-seat-late.rules, so the rule
// that sets it must sort before that file.
TEST_F(Install, TheUdevRuleGivesTheRegistersUsbDeviceToTheUserAtTheSeat) {
  const fs::path folder = prefix / "lib/udev/rules.d";
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  int rules = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++rules;
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(entry.path().extension(), ".rules");
    EXPECT_LT(name, "73-seat-late.rules");
    std::istringstream lines(read_file(entry.path()));
    int matching = 0;
    for (std::string line; std::getline(lines, line);)
      if (line == R"(SUBSYSTEM=="usb", ATTR{idVendor}=="0483", ATTR{idProduct}=="5740", TAG+="uaccess")") ++matching;
    EXPECT_EQ(matching, 1) << name;
  }
  EXPECT_EQ(rules, 1);
}

TEST_F(Install, TheMenuEntryStartsTheProgramUnderItsWindowsNameAndIsValid) {
  const fs::path entry = prefix / "share/applications/rontavel.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry)) << entry;
  std::string output;
  EXPECT_EQ(run("desktop-file-validate '" + entry.string() + "'", output), 0) << output;
  EXPECT_EQ(output, "");
  const std::string text = read_file(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  for (const char* line : {"\nType=Application\n", "\nName=Соединение с РРО\n", "\nExec=rontavel\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
