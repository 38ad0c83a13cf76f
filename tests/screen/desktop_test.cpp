// The windows on a real X server with openbox, left where the window manager
// puts them and used as a user uses them: the return from the journal window,
// a request while the user works on another desktop, the frames the windows
// tell the window manager, Return on a focused button, and the boxes and
// dialogs over the window that asks.
#include "desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/windows.h"
#include "connected_register.h"
#include "platform/rtl/sleep.h"
#include "platform/rtl/sysutils.h"
#include "xserver.h"

namespace {

namespace fs = std::filesystem;
using screen_test::wait_for;
using screen_test::wait_until_shown;

const auto* const display = ::testing::AddGlobalTestEnvironment(new screen_test::WindowsOnADisplay);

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
    ASSERT_TRUE(screen_test::WindowsOnADisplay::failure().empty()) << screen_test::WindowsOnADisplay::failure();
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
void PrintTo(const Leaving& c, std::ostream* os) {
  *os << c.how;
}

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
  const screen_test::ConnectedRegister connected;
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
void PrintTo(const OutOfSight& c, std::ostream* os) {
  *os << c.where;
}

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

// ---- modal things, looked at while they are up ----

// Runs `open`, which opens a modal window and waits for its answer; meanwhile
// `look` sees the window once it is on the screen and then closes it.
void while_up(const std::function<void()>& open, const std::function<void(QWidget*)>& look) {
  bool looked = false;
  // Polled, so that whatever the opening runs before the window comes goes on.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* up = QApplication::activeModalWidget();
    const QWindow* handle = up ? up->windowHandle() : nullptr;
    if (!handle || !handle->isExposed() || handle->frameMargins().top() == 0) return;
    poll.stop();
    look(up);
    looked = true;
    // However it went, the window closes in the end.
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
      if (Form54->Visible()) Form54->Close();
    });
  });
  poll.start(20);
  open();
  EXPECT_TRUE(looked) << "nothing modal came";
}

// ---- frames ----

// The buttons of a window's frame as it tells the window manager (Motif's
// hints, which window managers read; openbox also reads the type and the size
// limits), and what openbox then allows: a fixed window has no maximize to
// offer. (openbox 3.6 draws its minimize and maximize buttons on every window
// whatever a window tells; the maximize of a fixed one does nothing.)
struct Frame {
  const char* window;
  std::function<void(const std::function<void(QWidget*)>&)> show;
  bool minimize;
  bool maximize;
  bool sizeable;
  const char* type;
};
void PrintTo(const Frame& c, std::ostream* os) {
  *os << c.window;
}

class Frames : public OnTheDesktop, public ::testing::WithParamInterface<Frame> {};

TEST_P(Frames, TellTheWindowManagerTheButtonsOfTheWindow) {
  const Frame& frame = GetParam();
  bool seen = false;
  frame.show([&](QWidget* window) {
    ASSERT_TRUE(wait_until_shown(window));
    seen = true;
    constexpr std::uint32_t minimize_function = 1 << 3, maximize_function = 1 << 4, close_function = 1 << 5;
    constexpr std::uint32_t minimize_button = 1 << 5, maximize_button = 1 << 6;
    const std::vector<std::uint32_t> motif = screen_test::x_values(x_id(window), "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ((motif[1] & minimize_function) != 0, frame.minimize) << frame.window << ": minimize";
    EXPECT_EQ((motif[2] & minimize_button) != 0, frame.minimize) << frame.window << ": minimize button";
    EXPECT_EQ((motif[1] & maximize_function) != 0, frame.maximize) << frame.window << ": maximize";
    EXPECT_EQ((motif[2] & maximize_button) != 0, frame.maximize) << frame.window << ": maximize button";
    EXPECT_NE(motif[1] & close_function, 0u) << frame.window << ": close";

    // WM_NORMAL_HINTS: flags, four unused, the least and the largest size.
    const std::vector<std::uint32_t> size = screen_test::x_values(x_id(window), "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u);
    constexpr std::uint32_t least = 1 << 4, largest = 1 << 5;
    const bool fixed = (size[0] & least) && (size[0] & largest) && size[5] == size[7] && size[6] == size[8];
    EXPECT_EQ(fixed, !frame.sizeable) << frame.window << ": a fixed size";

    const std::vector<std::string> allowed = screen_test::x_atom_names(x_id(window), "_NET_WM_ALLOWED_ACTIONS");
    auto allows = [&](const char* action) {
      return std::find(allowed.begin(), allowed.end(), action) != allowed.end();
    };
    EXPECT_TRUE(allows("_NET_WM_ACTION_CLOSE")) << frame.window;
    EXPECT_EQ(allows("_NET_WM_ACTION_RESIZE"), frame.sizeable) << frame.window;
    if (!frame.sizeable) {
      EXPECT_FALSE(allows("_NET_WM_ACTION_MAXIMIZE_HORZ")) << frame.window << ": a dead maximize";
    }
    if (frame.maximize) {
      EXPECT_TRUE(allows("_NET_WM_ACTION_MAXIMIZE_HORZ")) << frame.window;
    }

    const std::vector<std::string> type = screen_test::x_atom_names(x_id(window), "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(type.empty());
    EXPECT_EQ(type[0], frame.type) << frame.window;
  });
  EXPECT_TRUE(seen) << frame.window;
}

void shown(TForm* form, const std::function<void(QWidget*)>& look) {
  form->Show();
  look(form->widget());
  if (form != Form3) form->Hide();
}

INSTANTIATE_TEST_SUITE_P(
    OfEachWindow, Frames,
    ::testing::Values(
        // Tool windows of a fixed size with a minimize box.
        Frame{"main", [](auto look) { shown(Form3, look); }, true, false, false, "_NET_WM_WINDOW_TYPE_NORMAL"},
        Frame{"about", [](auto look) { while_up([] { Form3->N5Click(nullptr); }, look); }, true, false, false,
              "_NET_WM_WINDOW_TYPE_DIALOG"},
        // A sizeable window with only a close box.
        Frame{"wait", [](auto look) { shown(Form4, look); }, false, false, true, "_NET_WM_WINDOW_TYPE_NORMAL"},
        Frame{"journal", [](auto look) { shown(Form53, look); }, true, true, true, "_NET_WM_WINDOW_TYPE_NORMAL"},
        Frame{"message box",
              [](auto look) {
                Form3->Show();
                while_up([] { ShowMessage("Файл"_a); }, look);
              },
              false, false, false, "_NET_WM_WINDOW_TYPE_DIALOG"}),
    [](const ::testing::TestParamInfo<Frame>& info) {
      std::string name = info.param.window;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// ---- Return on a focused button ----

TEST_F(OnTheDesktop, ReturnOnTheAboutWindowsFocusedButtonClosesIt) {
  Form3->Show();
  bool closed_by_key = false;
  while_up([] { Form3->N5Click(nullptr); },
           [&](QWidget*) {
             // Tab takes the focus to "Закрыть", the only control that takes it.
             ASSERT_TRUE(screen_test::xdotool({"key", "--clearmodifiers", "Tab", "Return"}));
             // "Закрыть" closes it: its loop ends once this look is over.
             closed_by_key = wait_for([] { return Form54->ModalResult() != mrNone; }, 5000);
           });
  EXPECT_TRUE(closed_by_key);
  EXPECT_FALSE(Form54->Visible());
}

// ---- boxes and dialogs over the window that asks ----

struct Asking {
  const char* name;
  const char* what;
  std::function<TForm*()> asker;  // the window the box or dialog belongs to
  std::function<void()> prepare;
  std::function<void()> open;
  std::function<void()> after;
};
void PrintTo(const Asking& c, std::ostream* os) {
  *os << c.what;
}

class OverTheWindowThatAsks : public OnTheDesktop, public ::testing::WithParamInterface<Asking> {};

TEST_P(OverTheWindowThatAsks, IsTransientForThatWindowOnTheScreen) {
  const Asking& asking = GetParam();
  asking.prepare();
  std::uint32_t transient_for = 0;
  std::uint32_t asker = 0;
  bool asker_on_screen = false;
  while_up(asking.open, [&](QWidget* up) {
    transient_for = screen_test::x_transient_for(x_id(up));
    asker = x_id(asking.asker()->widget());
    asker_on_screen = screen_test::x_viewable(asker);
  });
  asking.after();
  EXPECT_EQ(transient_for, asker) << asking.what;
  EXPECT_TRUE(asker_on_screen) << asking.what;
}

const auto nothing = [] {};

INSTANTIATE_TEST_SUITE_P(
    EachBoxAndDialog, OverTheWindowThatAsks,
    ::testing::Values(Asking{"About", "About", [] { return static_cast<TForm*>(Form3); }, [] { Form3->Show(); },
                             [] { Form3->N5Click(nullptr); }, nothing},
                      Asking{"FpinitMissing", "fpinit.ini missing", [] { return static_cast<TForm*>(Form3); },
                             [] {
                               fs::remove(app_test::ini_path());
                               Form3->Hide();
                             },
                             [] { Form3->Show(); }, [] { app_test::write_ini("Port=COM1\r\n"); }},
                      Asking{"StopReading", "Прервать чтение", [] { return static_cast<TForm*>(Form4); },
                             [] { Form4->Show(); }, [] { Form4->widget()->close(); },
                             [] { Form3->AbortReading = false; }},
                      Asking{"RangeRefused", "a range refused during a request",
                             [] { return static_cast<TForm*>(Form4); },
                             [] {
                               Form53->Show();
                               Form53->Edit1->SetText("0");
                             },
                             [] { Form53->Button1->Click(); }, [] { Form53->Edit1->SetText("1"); }},
                      Asking{"SaveDialog", "the save dialog", [] { return static_cast<TForm*>(Form53); },
                             [] { Form53->Show(); }, [] { Form53->Button3->Click(); }, nothing}),
    [](const ::testing::TestParamInfo<Asking>& info) { return std::string(info.param.name); });

}  // namespace
