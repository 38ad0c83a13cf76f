// The program's windows on real X screens of the sizes and at the font scales
// that users run, with a panel along the bottom that the window manager keeps
// free: every window lies inside the work area and shows every text whole, the
// port box shows a device path whole, and what scrolls (list boxes, edits)
// keeps its texts whole at their ends. The test program runs once for each
// screen (RONTAVEL_SCREEN, as Xvfb takes it), scale (QT_FONT_DPI) and font
// size (RONTAVEL_FONT_POINTS) that tests.cmake names; the windows stay where
// the window manager puts them.
#include <gtest/gtest.h>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../app/windows.h"
#include "platform/vcl/modal.h"
#include "platform/vcl/qt_text.h"
#include "screen_checks.h"
#include "typing.h"
#include "xserver.h"

namespace {

namespace fs = std::filesystem;
using namespace screen_test;
using test_support::type;

constexpr int panel_height = 40;  // pixels of the screen, as a desktop panel

std::string setup_failure;  // why there is no display, reported by every test

// A panel along the bottom of the screen: a dock window whose strut the window
// manager keeps free of other windows, so that the work area is smaller than
// the screen.
void put_up_panel() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  auto atom = [&](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
  };
  const uint32_t width = screen->width_in_pixels;
  const uint32_t height = panel_height;
  const xcb_window_t panel = xcb_generate_id(connection);
  const uint32_t background = screen->black_pixel;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, panel, screen->root, 0, screen->height_in_pixels - height, width,
                    height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
  const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                      &dock);
  // left, right, top, bottom; then the start and end of each along its edge.
  const uint32_t strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32,
                      12, strut);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
  xcb_map_window(connection, panel);
  xcb_flush(connection);
}

class Display : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* screen = std::getenv("RONTAVEL_SCREEN");
    try {
      server_ = std::make_unique<screen_test::XServer>(screen ? screen : "1280x1024x24");
    } catch (const std::exception& e) {
      setup_failure = e.what();
      return;
    }
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The scale is the test's; the rest as a desktop without settings of its own gives it.
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR"}) unsetenv(name);
    folders_ = std::make_unique<OwnFolders>("scaled");

    Application->Initialize();
    if (const char* points = std::getenv("RONTAVEL_FONT_POINTS")) {
      QFont font = QApplication::font();
      font.setPointSizeF(std::atof(points));
      QApplication::setFont(font);
    }
    put_up_panel();
    const QScreen* shown = QGuiApplication::primaryScreen();
    if (!wait_for([&] { return shown->availableGeometry().height() < shown->geometry().height(); })) {
      setup_failure = "the window manager keeps no room for the panel";
      return;
    }
    vcl::ModalScript script;  // the first start's message about fpinit.ini
    app_test::create_windows();
  }
  void TearDown() override {
    if (!server_) return;
    end_program();  // leaves the display before it goes
    server_.reset();
    folders_.reset();
  }

 private:
  std::unique_ptr<screen_test::XServer> server_;
  std::unique_ptr<OwnFolders> folders_;
};

const auto* const display = ::testing::AddGlobalTestEnvironment(new Display);

QRect work_area() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window with its frame, once it is put up where it stays.
QRect shown_frame(QWidget* window) {
  EXPECT_TRUE(wait_until_still(window));
  return window->windowHandle()->frameGeometry();
}

// What the screen shows of a widget, once neither it nor its window moves.
QImage on_screen(QWidget* widget) {
  for (;;) {
    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QImage shown = settled(area);
    if (area == QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size())) return shown;
  }
}

// An edit shows its text whole, unscrolled: the screen shows the same with the
// cursor after the text as with the cursor before it.
void expect_unscrolled(QLineEdit* line) {
  line->clearFocus();  // no cursor blinking in the pictures
  line->setCursorPosition(line->text().size());
  const QImage at_end = on_screen(line);
  line->setCursorPosition(0);
  const QImage at_start = on_screen(line);
  EXPECT_TRUE(at_end == at_start) << "\"" << line->text().toStdString() << "\" scrolls in an edit " << line->width()
                                  << " pixels wide";
}

class Scaled : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(setup_failure.empty()) << setup_failure; }
  void TearDown() override {
    for (TForm* form : std::initializer_list<TForm*>{Form53, Form54, Form4, Form11, Form3})
      if (form && form->Visible()) form->Hide();
  }

  vcl::ModalScript script;
};

TEST_F(Scaled, EveryWindowLiesInsideTheWorkAreaWithEveryTextWhole) {
  Form3->StatusBar1->SetSimpleText("Подключения нет. Проверьте выбранную скорость обмена и сетевой номер аппарата"_a);
  Form4->SetCaption("ВНИМАНИЕ!!!!"_a);
  Form4->Label1->SetCaption("ИДЁТ ЗАГРУЗКА ДАННЫХ...."_a);
  Form4->Label2->SetCaption("100.00%     139");
  ASSERT_LT(work_area().height(), QGuiApplication::primaryScreen()->geometry().height()) << "no panel";
  for (TForm* form : {static_cast<TForm*>(Form3), static_cast<TForm*>(Form53), static_cast<TForm*>(Form54),
                      static_cast<TForm*>(Form4), static_cast<TForm*>(Form11)}) {
    form->Show();  // the main window's activation sets its title
    const QRect frame = shown_frame(form->widget());
    const int full = full_title_width(form->widget()->windowTitle());
    EXPECT_TRUE(work_area().contains(frame))
        << form->widget()->windowTitle().toStdString() << ": the window at " << frame.x() << "," << frame.y() << " "
        << frame.width() << "x" << frame.height() << " leaves the work area";
    // The windows that the program centres: as far from the work area's edges on the left as on the right.
    if (form != Form4 && form != Form11) {
      const QRect area = work_area();
      EXPECT_NEAR(frame.left() - area.left(), area.right() - frame.right(), 1)
          << form->widget()->windowTitle().toStdString() << " is not centred across";
      EXPECT_NEAR(frame.top() - area.top(), area.bottom() - frame.bottom(), 1)
          << form->widget()->windowTitle().toStdString() << " is not centred down";
    }
    expect_texts_whole(form);
    expect_title_whole(form->widget(), full);
    if (form != Form3) form->Hide();
  }
}

TEST_F(Scaled, MaximizedTheJournalWindowFillsTheWorkAreaAndShowsEveryText) {
  Form53->Show();
  shown_frame(Form53->widget());
  Form53->widget()->showMaximized();
  // As near as the screen's pixels, which a scaled display has more of, allow.
  auto fills = [] {
    const QRect frame = Form53->widget()->windowHandle()->frameGeometry();
    const QRect area = work_area();
    return Form53->widget()->isMaximized() && std::abs(frame.left() - area.left()) <= 1 &&
           std::abs(frame.top() - area.top()) <= 1 && std::abs(frame.right() - area.right()) <= 1 &&
           std::abs(frame.bottom() - area.bottom()) <= 1;
  };
  ASSERT_TRUE(wait_for(fills)) << "maximized, the window is not the work area";
  expect_texts_whole(Form53);
  // The controls lie inside the window.
  const QRect client = Form53->client()->rect();
  for (TControl* control : std::initializer_list<TControl*>{Form53->Button2, Form53->Button3, Form53->ListBox2,
                                                            Form53->GroupBox2, Form53->ComboBox2})
    EXPECT_TRUE(client.contains(control->widget()->geometry()));
  const QRect normal = Form53->widget()->normalGeometry();
  Form53->widget()->showNormal();
  wait_for([&] { return !Form53->widget()->isMaximized() && Form53->widget()->geometry() == normal; });
}

TEST_F(Scaled, TheSimpleComboShowsItsPromptWithRoomForTheCursor) {
  Form53->ComboBox2->SetText("Выберите из списка строку для редактирования"_a);
  Form53->Show();
  shown_frame(Form53->widget());
  expect_unscrolled(Form53->ComboBox2->widget()->findChild<QLineEdit*>());
}

// A line of "Ш" and blanks: each letter stands apart, and every letter has
// stems the height of a capital.
TEST_F(Scaled, AListBoxScrolledToItsEndShowsTheLastLetterWholeWithRoomAfterIt) {
  Form53->Show();
  shown_frame(Form53->widget());
  TListBox* box = Form53->ListBox2;
  box->Items().Clear();
  AnsiString line;
  for (int i = 0; i < 80; ++i) line += "Ш "_a;
  line += "Ш"_a;
  box->Items().Add("short");
  box->Items().Add(line);
  auto* view = static_cast<QListView*>(box->widget());
  ASSERT_TRUE(wait_for([&] { return view->horizontalScrollBar()->isVisible(); })) << "no horizontal scroll bar";
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  QWidget* viewport = view->viewport();
  const QRect row = view->visualRect(view->model()->index(1, 0)).intersected(viewport->rect());
  const QImage viewed = on_screen(viewport);
  // In the screen's pixels, which a scaled screen has more of: those wholly inside the row.
  const double ratio = viewed.devicePixelRatio();
  const int left = static_cast<int>(std::ceil(row.left() * ratio));
  const int right = static_cast<int>(std::floor((row.left() + row.width()) * ratio));
  const int top = static_cast<int>(std::ceil(row.top() * ratio));
  const int bottom = static_cast<int>(std::floor((row.top() + row.height()) * ratio));
  const QImage shown = viewed.copy(left, top, right - left, bottom - top);

  // The columns with ink, in runs: one run a letter. The row's own colour is the commonest.
  std::map<QRgb, int> colours;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) ++colours[shown.pixel(x, y)];
  const QRgb background =
      std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  std::vector<std::pair<int, int>> letters;
  for (int x = 0; x < shown.width(); ++x) {
    bool ink = false;
    for (int y = 0; y < shown.height(); ++y) ink = ink || shown.pixel(x, y) != background;
    if (!ink) continue;
    if (letters.empty() || letters.back().second != x - 1)
      letters.emplace_back(x, x);
    else
      letters.back().second = x;
  }
  ASSERT_GE(letters.size(), 3u) << "no letters at the line's end";
  const auto last = letters.back();
  const auto before = letters[letters.size() - 2];
  EXPECT_GE(last.second - last.first, before.second - before.first - 1) << "the last letter is cut";
  EXPECT_LT(last.second, shown.width() - 1) << "no blank column after the last letter";
  box->Items().Clear();
}

TEST_F(Scaled, AtALargerFontTheWindowsGrowDown) {
  if (!std::getenv("RONTAVEL_FONT_POINTS")) GTEST_SKIP() << "runs at a larger application font";
  // Every text of them whole, down too: EveryWindowLiesInsideTheWorkAreaWithEveryTextWhole.
  Form3->Show();
  shown_frame(Form3->widget());
  EXPECT_GT(Form3->ClientHeight(), 280);
  Form53->Show();
  shown_frame(Form53->widget());
  EXPECT_GT(Form53->Button2->Height(), 25);
}

// Last: the main window grows for the path and stays so.
TEST_F(Scaled, ThePortBoxShowsARestoredOrTypedPathWhole) {
  QLineEdit* line = Form3->ComboBox1->widget()->findChild<QLineEdit*>();
  // Restored from the settings at the window's activation.
  app_test::write_ini("Port=/dev/ttyUSB0\r\nSpeed=9600\r\nNCase=1\r\n");
  Form3->Hide();
  Form3->Show();
  ASSERT_EQ(line->text(), QString("/dev/ttyUSB0"));
  QRect frame = shown_frame(Form3->widget());
  EXPECT_TRUE(work_area().contains(frame));
  expect_unscrolled(line);
  expect_texts_whole(Form3);

  // Typed: 16 characters.
  line->selectAll();
  line->del();
  type(line, "/dev/ttyUSBC3reg");
  ASSERT_EQ(Form3->ComboBox1->Text(), "/dev/ttyUSBC3reg");
  frame = shown_frame(Form3->widget());
  EXPECT_TRUE(work_area().contains(frame));
  expect_unscrolled(line);
  expect_texts_whole(Form3);
}

}  // namespace
