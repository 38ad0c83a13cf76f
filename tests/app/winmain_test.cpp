// The program's start-up itself on the offscreen platform: WinMain creates the
// windows and runs the message loop, and the test's steps run inside that loop.
#include <QThread>
#include <QTimer>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "windows.h"

namespace {

using namespace app_test;

// Runs `step` once the message loop runs: the main window's activation lets
// messages through before the loop starts, and the step must not run there.
void in_message_loop(const std::function<void()>& step) {
  QTimer::singleShot(0, [step] {
    if (QThread::currentThread()->loopLevel() == 0)
      in_message_loop(step);
    else
      step();
  });
}

// What a start-up needs of the test: fpinit.ini in place, so that no box asks,
// the activation's waits recorded instead of waited, and boxes answered.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    write_ini("Port=COM3\r\nSpeed=19200\r\nNCase=5\r\n");
    previous_sleeper_ = rtl::set_sleeper([this](unsigned ms) { sleeps.push_back(ms); });
    Application->Initialize();  // the test's timers need the application before WinMain runs
    widgets_before_ = test_support::widget_count();
  }
  void TearDown() override {
    rtl::set_sleeper(previous_sleeper_);
    EXPECT_EQ(test_support::widget_count(), widgets_before_) << "widgets left after the windows were destroyed";
  }

  vcl::ModalScript script;
  std::vector<unsigned> sleeps;

 private:
  Sleeper previous_sleeper_;
  int widgets_before_ = 0;
};

TEST_F(StartUp, AnExceptionThatLeavesTheLoopIsShownAndWinMainReturnsZero) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    AnsiString shown;
  };
  const std::vector<Case> cases = {
      {"library exception", [] { throw EConvertError("'x1' is not a valid integer value"); },
       "'x1' is not a valid integer value"},
      {"standard exception", [] { throw std::runtime_error("not for the user"); }, ""},
      {"any other exception", [] { throw 42; }, ""},
  };
  ASSERT_FALSE(Application->Terminated()) << "runs before the start-up whose main window closes";
  for (const Case& c : cases) {
    vcl::ModalScript boxes;
    bool raised = false;
    // Nothing of the program guards a test's own step: what it raises leaves
    // Qt's loop (which warns on the way) and reaches WinMain.
    in_message_loop([&] {
      raised = Form3->Visible();
      c.raise();
    });
    EXPECT_EQ(WinMain(), 0) << c.what;
    EXPECT_TRUE(raised) << c.what << ": raised from the loop with the main window shown";
    ASSERT_EQ(boxes.asked().size(), 1u) << c.what;
    EXPECT_EQ(boxes.asked()[0].kind, vcl::ModalKind::message_box);
    EXPECT_EQ(boxes.asked()[0].text, c.shown) << c.what;
    EXPECT_EQ(boxes.asked()[0].caption, "rontavel") << c.what;
    // The loop did not end normally, so the windows are still there: start afresh.
    Application->DestroyForms();
  }
}

// Closing the main window ends the application for good, so this runs last.
TEST_F(StartUp, CreatesTheFiveWindowsShowsTheMainOneAndEndsWhenItCloses) {
  struct Seen {
    AnsiString title;
    std::vector<std::string> created;  // the application's windows, by the variable that holds each
    TForm* main_form = nullptr;
    std::vector<bool> visible;
    AnsiString caption;
  } seen;
  bool closed = false;
  in_message_loop([&] {
    seen.title = Application->Title();
    const std::map<TComponent*, std::string> names = {
        {Form3, "Form3"}, {Form53, "Form53"}, {Form54, "Form54"}, {Form4, "Form4"}, {Form11, "Form11"}};
    for (int i = 0; i < Application->ComponentCount(); ++i) {
      const auto name = names.find(Application->Components(i));
      seen.created.push_back(name == names.end() ? "another component" : name->second);
    }
    seen.main_form = Application->MainForm();
    for (TForm* form : std::vector<TForm*>{Form3, Form53, Form54, Form4, Form11})
      seen.visible.push_back(form->Visible());
    seen.caption = Form3->Caption();
    Form3->Button1->Click();  // "Закрыть"
    closed = true;
  });

  EXPECT_EQ(WinMain(), 0);
  ASSERT_TRUE(closed) << "the loop ran the test's step";
  EXPECT_EQ(seen.title, "rontavel");
  EXPECT_EQ(seen.created, (std::vector<std::string>{"Form3", "Form53", "Form54", "Form4", "Form11"}));
  EXPECT_EQ(seen.main_form, Form3);
  EXPECT_EQ(seen.visible, (std::vector<bool>{true, false, false, false, false}));
  // The main window was activated once on being shown: one probe step and its pause.
  EXPECT_EQ(sleeps, (std::vector<unsigned>{100, 1000}));
  EXPECT_EQ(seen.caption, main_caption);
  EXPECT_TRUE(script.asked().empty());
  EXPECT_EQ(Application->ComponentCount(), 0) << "the application destroys the windows when the loop ends";
}

}  // namespace
