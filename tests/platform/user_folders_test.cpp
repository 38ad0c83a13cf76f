// The user's folders by the XDG base directory rules: which folder, and that
// it is made private when missing.
#include "platform/rtl/user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "environment.h"
#include "ordinary_user.h"

namespace {

namespace fs = std::filesystem;
using rtl::user_folder;
using rtl::UserFolder;
using test_support::Variable;

unsigned mode_of(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class UserFolders : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root); }
  void TearDown() override { fs::remove_all(root); }

  const fs::path root = fs::temp_directory_path() / ("rontavel-folders-" + std::to_string(::getpid()));
  Variable home{"HOME", (root / "home").c_str()};
  Variable config{"XDG_CONFIG_HOME", nullptr};
  Variable state{"XDG_STATE_HOME", nullptr};
};

TEST_F(UserFolders, TheVariablesWhenAbsoluteElseTheDefaultsUnderHome) {
  const std::string r = root.string();
  EXPECT_EQ(user_folder(UserFolder::config, "rontavel"), r + "/home/.config/rontavel/");
  EXPECT_EQ(user_folder(UserFolder::state, "rontavel"), r + "/home/.local/state/rontavel/");

  config.set((r + "/cfg").c_str());
  state.set((r + "/st/").c_str());
  EXPECT_EQ(user_folder(UserFolder::config, "rontavel"), r + "/cfg/rontavel/");
  EXPECT_EQ(user_folder(UserFolder::state, "rontavel"), r + "/st/rontavel/");

  // A relative value is ignored, as the rules say.
  config.set("cfg");
  state.set("");
  EXPECT_EQ(user_folder(UserFolder::config, "rontavel"), r + "/home/.config/rontavel/");
  EXPECT_EQ(user_folder(UserFolder::state, "rontavel"), r + "/home/.local/state/rontavel/");
}

// Accented Latin, CJK and an emoji, none of which Windows-1251 has: the folder
// is made, and named to the caller, byte for byte.
TEST_F(UserFolders, FoldersOfAnyNameAreTheirOwnBytes) {
  const std::string name = "josé 中文 😀";
  home.set((root / name).c_str());
  EXPECT_EQ(user_folder(UserFolder::config, "rontavel"), (root / name).string() + "/.config/rontavel/");
  EXPECT_TRUE(fs::is_directory(root / name / ".config" / "rontavel"));
  config.set((root / ("cfg " + name)).c_str());
  state.set((root / ("st " + name)).c_str());
  EXPECT_EQ(user_folder(UserFolder::config, "rontavel"), (root / ("cfg " + name)).string() + "/rontavel/");
  EXPECT_EQ(user_folder(UserFolder::state, "rontavel"), (root / ("st " + name)).string() + "/rontavel/");
  EXPECT_TRUE(fs::is_directory(root / ("cfg " + name) / "rontavel"));
  EXPECT_TRUE(fs::is_directory(root / ("st " + name) / "rontavel"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root), {}), 3) << "no folder of another name";
}

TEST_F(UserFolders, MissingFoldersAreMadePrivateAndExistingOnesKeepTheirMode) {
  fs::create_directories(root / "home");
  ::chmod((root / "home").c_str(), 0755);
  const mode_t old_mask = ::umask(0277);  // the mode is 0700 whatever the umask says
  user_folder(UserFolder::state, "rontavel");
  ::umask(old_mask);
  EXPECT_EQ(mode_of(root / "home"), 0755u);
  for (const char* folder : {"home/.local", "home/.local/state", "home/.local/state/rontavel"}) {
    EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_EQ(mode_of(root / folder), 0700u) << folder;
  }

  // A file in the way: the path comes all the same, and writing there fails.
  config.set((root / "cfg").c_str());
  fs::create_directories(root / "cfg");
  std::ofstream(root / "cfg" / "rontavel") << "x";
  EXPECT_EQ(user_folder(UserFolder::config, "rontavel"), (root / "cfg" / "rontavel").string() + "/");
  EXPECT_TRUE(fs::is_regular_file(root / "cfg" / "rontavel"));
}

// Without HOME the password database names the home: the ordinary user's is
// /nonexistent, a folder that the user cannot make, so nothing is written.
TEST_F(UserFolders, WithoutHomeThePasswordDatabaseNamesIt) {
  // Run as this user, the function would make folders in the real home.
  if (!test_support::running_as_root()) GTEST_SKIP() << "needs root, to run as the ordinary user";
  home.set(nullptr);
  const auto same = test_support::as_ordinary_user([] {
    const std::string expected = "/nonexistent/.config/rontavel/";
    if (user_folder(UserFolder::config, "rontavel") != expected) return 1;
    ::setenv("HOME", "", 1);  // empty counts as unset
    return user_folder(UserFolder::config, "rontavel") == expected ? 0 : 2;
  });
  if (!same) GTEST_SKIP() << "cannot run as the ordinary user";
  EXPECT_EQ(*same, 0);
  EXPECT_FALSE(fs::exists("/nonexistent"));
}

}  // namespace
