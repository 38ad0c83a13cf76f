// The XML test window on fixture files put at its fixed path: the trace of the
// walk, a journal that grows with every click, failures, saving the trace.
#include <gtest/gtest.h>

#include <memory>

#include "journal_test_windows.h"

using namespace journal_test;

namespace {

const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

// The smallest journal used here: one DAT closed by one MAC, which counts as one stored document
// and gives 14 trace entries.
const char* const fragment = R"(<RQ V="1"><DAT DI="1"><TS>2014</TS></DAT><MAC DI="1">AB</MAC></RQ>)";

// Each test gets its own TForm11 instead of the global Form11, so it starts with an empty journal
// and no loaded document. It also gets its own working directory, where the fixed file name is
// looked up.
class XmlTestWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_dir_ = fs::current_path();
    // The test's name is part of the folder's, which keeps tests running side by side out of each
    // other's files. The folder is emptied first in case an interrupted run left something.
    dir_ = fs::temp_directory_path() / ("xmltest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);  // the fixed name is relative here
    form = std::make_unique<TForm11>(Application);
  }
  void TearDown() override {
    form.reset();
    // The working directory belongs to the whole process, so it is set back before the folder is
    // deleted; otherwise the next test would start in a directory that no longer exists.
    fs::current_path(previous_dir_);
    fs::remove_all(dir_);
  }
  // The stream is a temporary, closed when the statement ends, so the text is on disk before the
  // next click. Binary mode keeps CRLF as given.
  static void put_file(const std::string& text) { std::ofstream(TForm11::TestFileName, std::ios::binary) << text; }
  std::vector<AnsiString> trace() const { return form->ListBox1->Items().lines(); }
  std::vector<AnsiString> rendered() const { return form->ListBox2->Items().lines(); }

  std::unique_ptr<TForm11> form;
  vcl::ModalScript script;

 private:
  fs::path previous_dir_;
  fs::path dir_;
};

TEST_F(XmlTestWindow, StartsHiddenWithItsComponents) {
  EXPECT_FALSE(Form11->Visible());
  EXPECT_EQ(form->Caption(), "Form1");
  EXPECT_EQ(form->ClientWidth(), 1142);
  EXPECT_EQ(form->ClientHeight(), 656);
  EXPECT_FALSE(form->ListBox1->Visible());
  EXPECT_EQ(form->Journal.get_current_index(), 0);
}

TEST_F(XmlTestWindow, TracesEveryNameAndTextTheWalkMeets) {
  put_file(fragment);
  form->Button1->Click();
  EXPECT_TRUE(script.asked().empty());
  // How to read it: an element gives its name, then its own text if it has one, then each
  // attribute's name twice, then its children. A text node adds "#text". So MAC gives MAC, AB, DI,
  // DI, #text.
  EXPECT_EQ(trace(), (std::vector<AnsiString>{"RQ", "V", "V", "DAT", "DI", "DI", "TS", "2014", "#text", "MAC", "AB",
                                              "DI", "DI", "#text"}));
  EXPECT_EQ(form->Journal.get_current_index(), 1);
}

TEST_F(XmlTestWindow, ALineBreakBetweenTheElementsIsOneMoreText) {
  put_file("<RQ V=\"1\"><DAT DI=\"1\"><TS>2014</TS></DAT>\r\n<MAC DI=\"1\">AB</MAC></RQ>");
  form->Button1->Click();
  // The line break between DAT and MAC is a text node of the root: one more "#text" after the one
  // inside TS, 15 entries instead of 14.
  EXPECT_EQ(trace(), (std::vector<AnsiString>{"RQ", "V", "V", "DAT", "DI", "DI", "TS", "2014", "#text", "#text", "MAC",
                                              "AB", "DI", "DI", "#text"}));
}

TEST_F(XmlTestWindow, EveryClickWalksTheFirstLoadIntoTheSameJournal) {
  put_file(read_file(fixture("sample_journal.xml")));
  form->Button1->Click();
  // The message is evaluated only when the assertion fails, so asked()[0] is not touched while the
  // list is empty.
  ASSERT_TRUE(script.asked().empty()) << script.asked()[0].text;
  EXPECT_EQ(form->Journal.get_current_index(), 5);
  const std::vector<AnsiString> once = rendered();
  // Keeps the comparison below meaningful: an empty rendering doubled would still be equal to
  // itself.
  EXPECT_GT(once.size(), 20u);

  put_file(fragment);  // not read again: the loaded document is walked
  form->Button1->Click();
  // The sample stores 5 documents per walk, so 5 + 5 = 10. Had the click read the fragment
  // instead, it would be 5 + 1 = 6.
  EXPECT_EQ(form->Journal.get_current_index(), 10);
  std::vector<AnsiString> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(rendered(), twice);
}

TEST_F(XmlTestWindow, AMissingFileIsReportedAndTheNextClickLoadsIt) {
  form->ListBox2->Items().Add("shown before");
  form->Button1->Click();
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].kind, vcl::ModalKind::message_box);
  // The load fails before the lists are cleared, so the old line stays. A failure during the walk,
  // tested below, leaves the rendering empty instead.
  EXPECT_EQ(rendered(), (std::vector<AnsiString>{"shown before"}));

  put_file(fragment);
  form->Button1->Click();
  // Still the one box of the first click: a failed load is not remembered, and the second click
  // reads the file.
  EXPECT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(form->Journal.get_current_index(), 1);
  EXPECT_EQ(trace().size(), 14u);
}

TEST_F(XmlTestWindow, AValueTheStoreCannotConvertEndsTheWalkAndRendersNothing) {
  put_file(R"(<RQ V="1"><DAT DI="7"><TS>2014</TS></DAT><MAC DI="1">AB</MAC>)"
           R"(<DAT DI="x" FN="1"><TS>2015</TS></DAT><MAC DI="2">AB</MAC></RQ>)");
  form->ListBox1->Items().Add("traced before");
  form->ListBox2->Items().Add("shown before");
  form->Button1->Click();
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].kind, vcl::ModalKind::message_box);
  EXPECT_EQ(script.asked()[0].text, "'x' is not a valid floating point value");
  // Both lists cleared; the trace runs up to the failing value's name.
  EXPECT_EQ(trace(), (std::vector<AnsiString>{"RQ", "V", "V", "DAT", "DI", "DI", "TS", "2014", "#text", "MAC", "AB",
                                              "DI", "DI", "#text", "DAT", "DI", "DI"}));
  EXPECT_TRUE(rendered().empty());
  // What was stored before the failure stays.
  EXPECT_EQ(form->Journal.get_current_index(), 1);
  EXPECT_EQ(form->Journal.dat_at(0).get_DI(), 7.0f);

  // The next click walks the loaded document again, on top of that journal.
  form->Button1->Click();
  EXPECT_EQ(script.asked().size(), 2u);
  // 17 again and not 34, because each walk clears the trace. The journal is not cleared: the first
  // document is stored a second time, at index 1, and the failing one is not counted.
  EXPECT_EQ(trace().size(), 17u);
  EXPECT_TRUE(rendered().empty());
  EXPECT_EQ(form->Journal.get_current_index(), 2);
  EXPECT_EQ(form->Journal.dat_at(1).get_DI(), 7.0f);
}

TEST_F(XmlTestWindow, TheOlderStoreLetsValuesPassThatTheJournalWindowStopsAt) {
  // Letters in CN, ON, HP and HT, a fraction in one NS and nothing in the other: none of them
  // stops the walk here, and both documents are counted.
  put_file(R"(<RQ V="1"><DAT DI="1"><C T="0" CN="x" ON="y"><H N="1" HP="q" HT="r">t</H>)"
           R"(<E NS="1.5" NO="3"></E></C></DAT><MAC DI="1">AB</MAC>)"
           R"(<DAT DI="2"><C T="0"><E NS="" NO="4"></E></C></DAT><MAC DI="2">AB</MAC></RQ>)");
  form->Button1->Click();
  EXPECT_TRUE(script.asked().empty()) << script.asked()[0].text;
  EXPECT_EQ(form->Journal.get_current_index(), 2);
}

TEST_F(XmlTestWindow, SavesTheTraceNotTheRendering) {
  const fs::path path = fs::current_path() / "trace.txt";
  auto choose = [&](const vcl::ModalRequest& r) {
    r.dialog->SetFileName(path.string());
    return 1;
  };

  script.answer(choose);
  form->Button2->Click();
  EXPECT_EQ(read_file(path), "") << "before any walk";

  put_file(fragment);
  form->Button1->Click();
  fs::remove(path);
  form->Button2->Click();  // cancelled
  EXPECT_FALSE(fs::exists(path));

  script.answer(choose);
  form->Button2->Click();
  EXPECT_EQ(read_file(path), crlf_text(trace()));
}

}  // namespace
