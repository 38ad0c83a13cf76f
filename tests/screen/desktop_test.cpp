// The windows on a real X server with openbox, left where the window manager
// puts them and used as a user uses them: the return from the journal window,
// a request while the user works on another desktop, the frames the windows
// tell the window manager, Return on a focused button, and the boxes and
// dialogs over the window that asks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/windows.h"
#include "link/serial.h"
#include "platform/rtl/sleep.h"
#include "platform/rtl/sysutils.h"
#include "pty_register.h"
#include "sim_register.h"
#include "xserver.h"

// After the simulated register: Qt's "emit" keyword would rename its member.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "desktop.h"

namespace {

namespace fs = std::filesystem;
using screen_test::wait_for;
using screen_test::wait_until_shown;

// ---- the display and the program's windows, once for the test program ----

std::string setup_failure;

class Desktop : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      server_ = std::make_unique<screen_test::XServer>();
    } catch (const std::exception& e) {
      setup_failure = e.what();
      return;
    }
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_FONT_DPI"})
      unsetenv(name);
    home_ = fs::temp_directory_path() / ("rontavel-desktop-home-" + std::to_string(getpid()));
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
    windows_.SetUp();
    app_test::write_ini("Port=COM1\r\nSpeed=9600\r\nNCase=1\r\n");
  }
  void TearDown() override {
    if (!server_) return;
    windows_.TearDown();
    delete QCoreApplication::instance();  // leaves the display before it goes
    server_.reset();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

 private:
  std::unique_ptr<screen_test::XServer> server_;
  app_test::Windows windows_;
  fs::path home_;
};

const auto* const desktop = ::testing::AddGlobalTestEnvironment(new Desktop);

std::uint32_t x_id(QWidget* window) {
  return static_cast<std::uint32_t>(window->winId());
}

QPoint centre_of(TControl* control) {
  return control->widget()->mapToGlobal(control->widget()->rect().center());
}

bool click_at(QPoint point) {
  return screen_test::xdotool(
      {"mousemove", std::to_string(point.x()), std::to_string(point.y()), "click", "1", "mousemove", "0", "0"});
}

class OnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(setup_failure.empty()) << setup_failure;
    previous_ = rtl::set_sleeper([this](unsigned ms) {
      sleeps.push_back(ms);
      if (on_sleep) on_sleep(ms);
    });
  }
  void TearDown() override {
    rtl::set_sleeper(previous_);
    for (TForm* form : std::initializer_list<TForm*>{Form53, Form54, Form4, Form11})
      if (form->Visible()) form->Hide();
  }

  std::vector<unsigned> sleeps;
  std::function<void(unsigned)> on_sleep;

 private:
  Sleeper previous_;
};

// ---- back from the journal window ----

struct Leaving {
  const char* how;
  std::function<void()> leave;
};

class BackFromTheJournalWindow : public OnTheDesktop, public ::testing::WithParamInterface<Leaving> {};

// The journal window has gone from the screen, its loop has ended and the main
// window is painted when the activation pauses; a click where "Получить" was
// then starts no request.
TEST_P(BackFromTheJournalWindow, TheMainWindowActivatesOnceTheJournalWindowHasGone) {
  Form3->Show();
  ASSERT_TRUE(wait_until_shown(Form3->widget()));
  const QRect main_frame = Form3->widget()->windowHandle()->frameGeometry();
  int requests = 0;
  const TNotifyEvent request = Form53->Button1->OnClick;
  Form53->Button1->OnClick = [&](TObject*) { ++requests; };

  QRect journal_frame;
  QImage screen_before;  // the journal window's place before it came
  QPoint get_button;
  bool left = false;
  struct Pause {
    bool journal_shown = true;
    bool journal_modal = true;
    double journal_left_on_screen = 1;
    double main_unpainted = 1;
    bool clicked = false;
  } pause;
  on_sleep = [&](unsigned ms) {
    if (ms != 1000 || !left) return;
    pause.journal_shown = Form53->Visible() || screen_test::x_viewable(x_id(Form53->widget()));
    pause.journal_modal = Form53->Modal();
    // Where the journal window was, beside the main window: as before it came.
    const QImage now = screen_test::screen_area(journal_frame);
    long differing = 0, counted = 0;
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x) {
        if (main_frame.contains(journal_frame.topLeft() + QPoint(x, y))) continue;
        ++counted;
        differing += now.pixel(x, y) != screen_before.pixel(journal_frame.x() + x, journal_frame.y() + y);
      }
    pause.journal_left_on_screen = counted ? static_cast<double>(differing) / counted : 1;
    pause.main_unpainted = screen_test::unpainted_share(Form3->widget());
    pause.clicked = click_at(get_button);
  };
  screen_before = screen_test::settled(QGuiApplication::primaryScreen()->geometry());
  QTimer::singleShot(0, [&] {
    if (wait_until_shown(Form53->widget())) {
      journal_frame = Form53->widget()->windowHandle()->frameGeometry();
      get_button = centre_of(Form53->Button1);
      left = true;
      GetParam().leave();
    }
    // However it went, the journal window closes in the end.
    QTimer::singleShot(10000, [] { Form53->Close(); });
  });
  Form3->N45->SetEnabled(true);
  sleeps.clear();
  Form3->N45->Click();
  screen_test::x_sync();
  Form53->Button1->OnClick = request;
  Form3->N45->SetEnabled(false);

  ASSERT_TRUE(left) << "the journal window did not come";
  ASSERT_FALSE(main_frame.contains(get_button)) << "the main window lies where \"Получить\" was";
  EXPECT_EQ(sleeps, (std::vector<unsigned>{100, 1000})) << "one activation, in full";
  EXPECT_FALSE(pause.journal_shown);
  EXPECT_FALSE(pause.journal_modal);
  EXPECT_LT(pause.journal_left_on_screen, 0.01) << "the journal window still on the screen";
  EXPECT_LT(pause.main_unpainted, 0.01) << "the main window not painted before the pause";
  EXPECT_TRUE(pause.clicked);
  EXPECT_EQ(requests, 0) << "a click where \"Получить\" was started a request";
  EXPECT_FALSE(Form53->Visible());
  EXPECT_TRUE(Form3->Visible());
}

INSTANTIATE_TEST_SUITE_P(
    ByTheUser, BackFromTheJournalWindow,
    ::testing::Values(Leaving{"Закрыть", [] { click_at(centre_of(Form53->Button2)); }},
                      // What the window manager does when its close box is clicked.
                      Leaving{"the close box",
                              [] {
                                screen_test::x_ask_window_manager(x_id(Form53->widget()), "_NET_CLOSE_WINDOW", {0, 2});
                              }}),
    [](const ::testing::TestParamInfo<Leaving>& info) { return info.index == 0 ? "Close" : "CloseBox"; });

// ---- the user on another desktop ----

// While the wait window is out of sight on the desktop the user left, the
// request paints it without waiting for the window system, number by number.
TEST_F(OnTheDesktop, ARequestWhileTheUserWorksOnAnotherDesktopWaitsForNothing) {
  sim::SimRegister reg;
  sim::PtyRegister pty(reg);
  reg.load_journal_file(std::string(RONTAVEL_FIXTURES) + "/sample_journal.xml");
  ASSERT_EQ(open_port(pty.slave_path().c_str(), 115200), 1);
  Form3->Shape1->SetBrushColor(clLime);
  Form3->ComboBox3->SetText("1");
  Form53->Show();
  ASSERT_TRUE(wait_until_shown(Form53->widget()));
  Form53->Edit1->SetText("138");
  Form53->Edit2->SetText("145");

  screen_test::WaitRecorder waits;
  int waited_before_leaving = -1;
  bool out_of_sight = false;
  waits.on_turn = [&] {
    QWindow* wait_window = Form4->widget()->windowHandle();
    if (!Form4->Visible() || !wait_window) return;
    if (waited_before_leaving < 0 && wait_window->isExposed()) {
      waited_before_leaving = waits.turns_waited();
      screen_test::x_ask_window_manager(0, "_NET_CURRENT_DESKTOP", {1, 0});
      // The user has left before the next number: the program hears of it now.
      const QDeadlineTimer limit(5000);
      while (wait_window->isExposed() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    out_of_sight = out_of_sight || (waited_before_leaving >= 0 && !wait_window->isExposed());
  };
  Form53->Button1->Click();
  const int waited = waits.turns_waited() - waited_before_leaving;
  close_port();
  Form3->Shape1->SetBrushColor(clRed);
  screen_test::x_ask_window_manager(0, "_NET_CURRENT_DESKTOP", {0, 0});
  ASSERT_TRUE(wait_for([] {
    return screen_test::x_values(screen_test::x_root(), "_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{0};
  }));
  // The window manager names the desktop it changed to for a moment.
  ASSERT_TRUE(wait_for([] { return !screen_test::x_popup_shown(); }));

  ASSERT_GE(waited_before_leaving, 0) << "the wait window never came on the screen";
  ASSERT_TRUE(out_of_sight) << "the wait window stayed in sight";
  EXPECT_EQ(waited, 0) << "waited " << waited * 10 << " ms for a window out of sight";
  EXPECT_GT(Form53->ListBox2->Items().Count(), 10) << "the request went on and rendered";
}

struct OutOfSight {
  const char* where;
  std::function<void(QWidget*)> put;  // before the window is shown
  std::function<void(QWidget*)> back;
};

class AWindowShownOutOfSight : public OnTheDesktop, public ::testing::WithParamInterface<OutOfSight> {};

TEST_P(AWindowShownOutOfSight, IsPaintedWithoutWaiting) {
  QWidget* window = Form4->widget();
  GetParam().put(window);
  screen_test::WaitRecorder waits;
  Form4->Show();  // its activation paints it
  Form4->Update();
  const int waited = waits.turns_waited();
  screen_test::x_sync();
  const bool came_in_sight = window->windowHandle()->isExposed();
  Form4->Hide();
  GetParam().back(window);
  ASSERT_FALSE(came_in_sight) << GetParam().where << ": the window manager showed it";
  EXPECT_EQ(waited, 0) << GetParam().where << ": waited " << waited * 10 << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    WhereTheWindowManagerKeepsIt, AWindowShownOutOfSight,
    ::testing::Values(
        // A window that asks for a desktop is put there.
        OutOfSight{"on another desktop",
                   [](QWidget* window) { screen_test::x_set_cardinal(x_id(window), "_NET_WM_DESKTOP", 1); },
                   [](QWidget*) {}},
        OutOfSight{"minimized", [](QWidget* window) { window->setWindowState(Qt::WindowMinimized); },
                   [](QWidget* window) { window->setWindowState(Qt::WindowNoState); }}),
    [](const ::testing::TestParamInfo<OutOfSight>& info) { return info.index == 0 ? "OtherDesktop" : "Minimized"; });

}  // namespace
