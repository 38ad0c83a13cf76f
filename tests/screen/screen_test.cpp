// The real windows on a real X server with a window manager: what the offscreen
// platform cannot show. Windows are painted on the screen before the program
// waits, every text of the windows and message boxes shows whole in the
// fonts a user has, and list boxes clip and scroll.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../app/windows.h"
#include "connected_register.h"
#include "desktop.h"
#include "platform/rtl/sleep.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/modal.h"
#include "platform/vcl/qt_text.h"
#include "screen_checks.h"
#include "xserver.h"

namespace {

using namespace screen_test;

const auto* const display = ::testing::AddGlobalTestEnvironment(new screen_test::WindowsOnADisplay);

// ---- the tests ----

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen_test::WindowsOnADisplay::failure().empty()) << screen_test::WindowsOnADisplay::failure();
    previous_ = rtl::set_sleeper([this](unsigned ms) {
      if (on_sleep) on_sleep(ms);
    });
  }
  void TearDown() override {
    rtl::set_sleeper(previous_);
    for (TForm* form : std::initializer_list<TForm*>{Form53, Form54, Form4, Form11, Form3})
      if (form && form->Visible()) form->Hide();
  }

  std::function<void(unsigned)> on_sleep;

 private:
  Sleeper previous_;
};

TEST_F(Screen, TheMainWindowIsOnTheScreenBeforeItWaits) {
  vcl::ModalScript script;
  // At start, and back from the journal window: the one-second pause of its
  // activation follows its repaint. (The journal window has gone by then;
  // desktop_test sees it with both windows where the window manager puts them.)
  std::vector<double> unpainted;
  on_sleep = [&](unsigned ms) {
    if (ms == 1000) unpainted.push_back(unpainted_share(Form3->widget()));
  };
  Form53->Show();
  Form53->widget()->move(20, 40);
  Form53->Hide();
  Form3->Show();
  ASSERT_EQ(unpainted.size(), 1u);
  Form3->widget()->move(100, 660);
  script.answer([](const vcl::ModalRequest&) {
    Form53->Button2->Click();
    return 0;
  });
  Form3->N45->SetEnabled(true);
  Form3->N45->Click();
  ASSERT_EQ(unpainted.size(), 2u);
  EXPECT_LT(unpainted[0], 0.01) << "at start";
  EXPECT_LT(unpainted[1], 0.01) << "back from the journal window";
}

TEST_F(Screen, TheWaitWindowIsOnTheScreenBeforeARequestByDatesWaits) {
  const screen_test::ConnectedRegister connected;
  Form53->Show();
  Form53->Edit4->SetText("01.03.17");
  Form53->Edit5->SetText("16.03.17");
  Form53->Edit6->SetText("00:00");
  Form53->Edit7->SetText("23:59");

  double unpainted = -1;
  on_sleep = [&](unsigned) {
    if (unpainted < 0 && Form4->Visible()) unpainted = unpainted_share(Form4->widget());
  };
  Form53->Button4->Click();
  ASSERT_GE(unpainted, 0) << "the request did not wait";
  EXPECT_LT(unpainted, 0.01);
  EXPECT_GT(Form53->ListBox2->Items().Count(), 10) << "the request went on and rendered";
}

TEST_F(Screen, EveryTextOfTheWindowsShowsWhole) {
  vcl::ModalScript script;
  Form3->Show();
  Form3->StatusBar1->SetSimpleText("Подключения нет. Проверьте выбранную скорость обмена и сетевой номер аппарата"_a);
  Form53->ComboBox2->SetText("Выберите из списка строку для редактирования"_a);
  Form4->SetCaption("ВНИМАНИЕ!!!!"_a);
  Form4->Label1->SetCaption("ИДЁТ ЗАГРУЗКА ДАННЫХ...."_a);
  Form4->Label2->SetCaption("100.00%     139");
  for (TForm* form : {static_cast<TForm*>(Form3), static_cast<TForm*>(Form53), static_cast<TForm*>(Form54),
                      static_cast<TForm*>(Form4), static_cast<TForm*>(Form11)}) {
    const int full = full_title_width(form->widget()->windowTitle());
    form->Show();
    ASSERT_TRUE(wait_until_shown(form->widget()));
    expect_texts_whole(form);
    expect_title_whole(form->widget(), full);
    if (form != Form3) form->Hide();
  }
}

TEST_F(Screen, AMessageBoxIsAsWideAsItsCaption) {
  struct Box {
    const char* caption;
    std::function<void()> prepare;
    std::function<void()> ask;
  };
  bool closed_wait_window = false;
  const std::vector<Box> boxes = {
      {"Нет связи!", [] {},
       [] { EXPECT_EQ(Application->MessageBox("Повторить"_a, "Нет связи!"_a, MB_RETRYCANCEL), IDCANCEL); }},
      // The wait window's close query asks it.
      {"Прервать чтение",
       [] {
         Form4->Show();
         EXPECT_TRUE(wait_until_shown(Form4->widget()));
       },
       [&] {
         Form4->widget()->close();
         closed_wait_window = !Form4->Visible();
       }},
  };
  for (const Box& box : boxes) {
    const QString caption = QString::fromUtf8(box.caption);
    const int full = full_title_width(caption);
    box.prepare();
    bool checked = false;
    QTimer::singleShot(0, [&] {
      QMessageBox* shown = nullptr;
      if (!wait_for([&] { return (shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); })) {
        ADD_FAILURE() << "no box for " << box.caption;
        return;
      }
      EXPECT_EQ(shown->windowTitle(), caption);
      expect_title_whole(shown, full);
      checked = true;
      shown->button(QMessageBox::Cancel)->click();
    });
    box.ask();
    EXPECT_TRUE(checked) << box.caption;
  }
  EXPECT_TRUE(closed_wait_window);
  EXPECT_TRUE(Form3->AbortReading);
  Form3->AbortReading = false;
}

// A line of "Ш": every letter has stems the height of a capital, where an
// ellipsis has only dots on the baseline.
TEST_F(Screen, AListBoxLineLongerThanTheBoxIsClippedWithAScrollBar) {
  Form53->Show();
  TListBox* box = Form53->ListBox2;
  box->Items().Clear();
  const AnsiString line(200, "Ш"_a[0]);
  box->Items().Add(line);
  auto* view = static_cast<QListView*>(box->widget());
  ASSERT_TRUE(wait_until_shown(Form53->widget()));
  ASSERT_TRUE(wait_for([&] { return view->horizontalScrollBar()->isVisible(); })) << "no horizontal scroll bar";
  const int line_width = view->fontMetrics().horizontalAdvance(QString(200, QChar(0x0428)));
  EXPECT_GE(view->horizontalScrollBar()->maximum() + view->viewport()->width(), line_width)
      << "the scroll bar does not reach the line's end";

  QWidget* viewport = view->viewport();
  const QRect row = view->visualRect(view->model()->index(0, 0)).intersected(viewport->rect());
  const QPoint corner = viewport->mapToGlobal(row.topLeft());
  const QImage shown = settled(QRect(corner, row.size()));
  // The last letter's width before the box's right edge: a column of ink at
  // least half as high as a capital, against the row's own background.
  const QRgb background = shown.pixel(0, 0);  // the margin before the text
  const int cap = view->fontMetrics().capHeight();
  int tallest = 0;
  for (int x = shown.width() - view->fontMetrics().horizontalAdvance(QChar(0x0428)); x < shown.width(); ++x) {
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y) ink += shown.pixel(x, y) != background;
    tallest = std::max(tallest, ink);
  }
  EXPECT_GE(tallest, cap / 2) << "the line ends in an ellipsis, not in its letters";
  box->Items().Clear();
}

}  // namespace
