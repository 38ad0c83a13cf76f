// The program's files in the user's folders, with the real windows and the
// simulated register on a pseudo-terminal: where the files land, and what the
// user is told when one of them cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "journal_test_windows.h"
#include "link/serial.h"
#include "platform/rtl/sleep.h"
#include "pty_register.h"
#include "sim_register.h"

using namespace journal_test;
using app_test::config_folder;
using app_test::header_ini_path;
using app_test::ini_path;
using app_test::state_folder;
using app_test::temp_xml_path;

namespace {

const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

const AnsiString parse_failure = "Непредвиденный сбой в структуре получаемой информации!"_a;

unsigned mode_of(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

AnsiString system_text(const fs::path& path) {
  return rtl::utf8_to_cp1251(path.string());
}

class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    reg.load_journal_file(fixture("sample_journal.xml"));
    ASSERT_EQ(open_port(pty.slave_path().c_str(), 115200), 1);
    Form3->Shape1->SetBrushColor(clLime);  // as a connected main window shows it
    Form3->ComboBox3->SetText("1");
    previous_sleeper_ = rtl::set_sleeper([](unsigned) {});
  }
  void TearDown() override {
    close_port();
    Form3->Shape1->SetBrushColor(clRed);
    rtl::set_sleeper(previous_sleeper_);
    Form53->Hide();
  }

  // Receipts 138 and 139, by numbers.
  void request_receipts() {
    Form53->ComboBox1->SetItemIndex(1);
    Form53->Edit1->SetText("138");
    Form53->Edit2->SetText("139");
    Form53->Button1->Click();
  }
  std::vector<AnsiString> receipts_xml() const { return {sample[0], sample[1], sample[2], sample[4], "</RQ>"}; }

  sim::SimRegister reg;
  sim::PtyRegister pty{reg};
  vcl::ModalScript script;
  const std::vector<AnsiString> sample = sample_lines();

 private:
  Sleeper previous_sleeper_;
};

TEST_F(UserFiles, LandInTheUsersFoldersWhichAreMadePrivate) {
  const fs::path config_home = config_folder().parent_path();
  const fs::path state_home = state_folder().parent_path();
  fs::remove_all(config_home);
  fs::remove_all(state_home);
  const char* const names[] = {"fpinit.ini", "temp.xml", "user_files_test.ini"};
  for (const char* name : names) fs::remove(exe_dir() / name);

  Form3->Hide();
  Form3->Show();  // activated: makes fpinit.ini
  Form53->Button7->Click();
  request_receipts();

  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Файл fpinit.ini отсутствует.\n Создание файла!"_a);
  EXPECT_EQ(Form3->IniPath, (config_home / "rontavel" / "fpinit.ini").string());
  EXPECT_TRUE(read_file(config_home / "rontavel" / "fpinit.ini").starts_with("[CountryMode]\r\n"));
  EXPECT_TRUE(read_file(config_home / "rontavel" / "user_files_test.ini").starts_with("[HF]\r\nHF=0\r\nHF1="));
  EXPECT_EQ(read_file(state_home / "rontavel" / "temp.xml"), crlf_text(receipts_xml()));
  for (const fs::path& folder : {config_home, config_home / "rontavel", state_home, state_home / "rontavel"})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  for (const char* name : names) EXPECT_FALSE(fs::exists(exe_dir() / name)) << name << " beside the executable";
}

// The state folder's place is taken by a file, so the path to temp.xml runs
// through a regular file: it cannot be written, even by root.
TEST_F(UserFiles, ATempXmlThatCannotBeWrittenCostsNothingAndIsToldOnce) {
  fs::remove_all(state_folder());
  fs::create_directories(state_folder().parent_path());
  std::ofstream(state_folder()) << "in the way";
  request_receipts();

  EXPECT_EQ(Form53->ListBox1->Items().lines(), receipts_xml());
  EXPECT_EQ(Form53->ListBox2->Items().lines(), rendering_of(receipts_xml(), 1, 138, 139));
  EXPECT_EQ(Form53->ListBox2->Items().IndexOf(parse_failure), -1);
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Не удалось записать файл "_a + system_text(temp_xml_path()) +
                                        ": часть пути не является папкой.\n"
                                        "Полученные документы будут показаны, но их копия в файл не записана."_a);
  EXPECT_EQ(script.asked()[0].caption, "rontavel");
  EXPECT_EQ(script.asked()[0].flags, MB_OK | MB_ICONWARNING);
  EXPECT_TRUE(Form53->Visible());
  EXPECT_FALSE(Form4->Visible());
  fs::remove(state_folder());
}

// A folder where the header settings file should be.
TEST_F(UserFiles, AHeaderFileThatCannotBeWrittenKeepsTheLinesAndSaysWhich) {
  fs::remove_all(header_ini_path());
  fs::create_directories(header_ini_path());
  const AnsiString line = "  Кав'ярня «Ранок»  "_a;
  Form53->ComboBox2->Items().SetString(0, line);
  Form53->CheckBox1->SetChecked(true);
  const std::vector<AnsiString> shown = Form53->ComboBox2->Items().lines();
  Form53->Button7->Click();

  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Не удалось записать файл "_a + system_text(header_ini_path()) +
                                        ": на этом месте папка.\n"
                                        "Строки шапки остались в окне, но в файл не записаны."_a);
  EXPECT_EQ(Form53->ComboBox2->Items().lines(), shown);
  EXPECT_TRUE(Form53->CheckBox1->Checked());
  EXPECT_EQ(Form3->HeaderLines[0], line) << "the lines take effect all the same";
  EXPECT_TRUE(Form3->UseHeaderFromConfig);
  EXPECT_TRUE(fs::is_empty(header_ini_path()));
  fs::remove(header_ini_path());
}

}  // namespace
