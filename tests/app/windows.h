// The program's windows for window tests: created once per test program as
// the start-up creates them, with the program's files in user folders of the
// test program's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/About.h"
#include "app/Attention.h"
#include "app/Unit1.h"
#include "app/Unit53.h"
#include "app/WinMain.h"
#include "app/Xml_parse.h"
#include "platform/rtl/sleep.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/modal.h"
#include "widgets.h"

namespace app_test {

namespace fs = std::filesystem;

inline const AnsiString main_caption = "Соединение с РРО вер. 1.29 от 07.06.2017"_a;

inline fs::path exe_dir() {
  return fs::path(executable_path()).parent_path();
}

// The user's folder of one kind: the test's environment names it (see
// tests/user_folders.cmake); a program started by hand gets one under the
// temporary folder, never the real home's.
inline fs::path user_folder(const char* variable, const char* kind) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const fs::path folder =
      fs::temp_directory_path() / ("rontavel-" + fs::path(executable_path()).filename().string()) / kind;
  ::setenv(variable, folder.c_str(), 1);
  return folder;
}
// Where the program keeps its files.
inline fs::path config_folder() {
  return user_folder("XDG_CONFIG_HOME", "config") / "rontavel";
}
inline fs::path state_folder() {
  return user_folder("XDG_STATE_HOME", "state") / "rontavel";
}
inline fs::path ini_path() {
  return config_folder() / "fpinit.ini";
}
// Named after the executable.
inline fs::path header_ini_path() {
  return config_folder() / (fs::path(executable_path()).filename().string() + ".ini");
}
inline fs::path temp_xml_path() {
  return state_folder() / "temp.xml";
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_ini(const std::string& communication) {
  fs::create_directories(config_folder());
  std::ofstream(ini_path(), std::ios::binary) << "[Communication]\r\n" << communication;
}

// The five windows as the start-up creates them, without its message loop,
// over user folders that hold nothing yet.
inline void create_windows() {
  fs::remove_all(config_folder());
  fs::remove_all(state_folder());
  CreateApplicationWindows();
}

// The windows of the program, created once for the test program; when they
// are destroyed, every widget they made has gone with them.
class Windows : public ::testing::Environment {
 public:
  void SetUp() override {
    widgets_before_ = test_support::widget_count();
    vcl::ModalScript script;  // what creating them may ask
    create_windows();
  }
  void TearDown() override {
    Application->DestroyForms();
    EXPECT_EQ(test_support::widget_count(), widgets_before_) << "widgets left after the windows were destroyed";
  }

 private:
  int widgets_before_ = 0;
};

// Each test answers modal things from its script and records the waits.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_sleeper_ = rtl::set_sleeper([this](unsigned ms) {
      sleeps.push_back(ms);
      captions_while_waiting.push_back(Form3->Caption());
      buttons_enabled_while_waiting = buttons_enabled_while_waiting || Form3->Button1->Enabled() ||
                                      Form3->Button3->Enabled() || Form3->N5->Enabled();
    });
  }
  void TearDown() override { rtl::set_sleeper(previous_sleeper_); }

  // The main window hidden and shown again, as the journal window does on closing.
  void activate() {
    Form3->Hide();
    Form3->Show();
  }

  vcl::ModalScript script;
  std::vector<unsigned> sleeps;
  std::vector<AnsiString> captions_while_waiting;
  bool buttons_enabled_while_waiting = false;

 private:
  Sleeper previous_sleeper_;
};

}  // namespace app_test
