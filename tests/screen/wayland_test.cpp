// The windows natively on Wayland, where the compositor (weston here, GNOME's
// mutter alike) leaves the title bars to Qt, which draws them itself: a message
// box and a fixed window are as wide as their title needs in Qt's title bar,
// judged from the screen's pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/windows.h"
#include "platform/rtl/sleep.h"
#include "platform/vcl/modal.h"
#include "platform/vcl/qt_text.h"
#include "screen_checks.h"
#include "xserver.h"

namespace {

namespace fs = std::filesystem;
using namespace screen_test;

std::string setup_failure;
std::unique_ptr<Weston> compositor;

class Compositor : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      compositor = std::make_unique<Weston>(1280, 1024);
    } catch (const std::exception& e) {
      setup_failure = e.what();
      return;
    }
    setenv("XDG_RUNTIME_DIR", compositor->runtime_folder().c_str(), 1);
    setenv("WAYLAND_DISPLAY", compositor->socket().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    // Qt's own title bars, as where the compositor draws none.
    for (const char* name : {"QT_WAYLAND_DISABLE_WINDOWDECORATION", "QT_WAYLAND_DECORATION", "QT_QPA_PLATFORMTHEME",
                             "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_FONT_DPI", "DISPLAY"})
      unsetenv(name);
    folders_ = std::make_unique<OwnFolders>("wayland");
    Application->Initialize();
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
      setup_failure = "Qt runs on " + QGuiApplication::platformName().toStdString() +
                      ", not natively on Wayland (is the qt6-wayland package installed?)";
      return;
    }
    QApplication::setCursorFlashTime(0);  // nothing but the titles changes on the screen
    vcl::ModalScript script;
    app_test::create_windows();
  }
  void TearDown() override {
    if (!compositor) return;
    end_program();  // leaves the display before it goes
    compositor.reset();
    folders_.reset();
  }

 private:
  std::unique_ptr<OwnFolders> folders_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new Compositor);

QImage screen() {
  const std::string file = compositor->screenshot();
  QImage shot(QString::fromStdString(file));
  fs::remove(file);
  return shot.convertToFormat(QImage::Format_RGB32);
}

// The screen once a change has reached it and it stopped changing.
QImage screen_after_change(const QImage& before) {
  QImage last = before;
  int same = 0;
  wait_for([&] {
    const QImage now = screen();
    same = now == last && now != before ? same + 1 : 0;
    last = now;
    return same == 2;
  });
  return last;
}

// How wide Qt draws the window's title: the columns of the screen that change
// when the title is blanked. Qt draws the title bar anew when it paints the
// window.
int drawn_title_width(QWidget* window) {
  const QString title = window->windowTitle();
  const QImage with_title = screen();
  window->setWindowTitle(" ");
  window->update();
  const QImage blank = screen_after_change(with_title);
  window->setWindowTitle(title);
  window->update();
  screen_after_change(blank);
  return differing_width(with_title, blank);
}

bool exposed(QWindow* window) {
  return wait_for([&] { return window->isExposed(); });
}

int full_title_width(const QString& title) {
  QWidget wide;
  wide.setWindowTitle(title);
  wide.resize(1200, 40);
  wide.show();
  EXPECT_TRUE(exposed(wide.windowHandle()));
  const int width = drawn_title_width(&wide);
  const QImage shown = screen();
  wide.close();
  screen_after_change(shown);  // gone from the screen
  return width;
}

void expect_title_whole(QWidget* window, int full) {
  ASSERT_GT(full, 0);
  EXPECT_NEAR(drawn_title_width(window), full, 1)
      << "Qt cuts \"" << window->windowTitle().toStdString() << "\" in a window " << window->width() << " pixels wide";
}

class Wayland : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(setup_failure.empty()) << setup_failure; }
};

TEST_F(Wayland, AFixedWindowIsAsWideAsItsTitleInQtsTitleBar) {
  vcl::ModalScript script;  // the main window's first activation tells of fpinit.ini
  const Sleeper previous = rtl::set_sleeper([](unsigned) {});
  for (TForm* form : {static_cast<TForm*>(Form54), static_cast<TForm*>(Form3)}) {
    form->Show();  // the main window's activation sets its title
    ASSERT_TRUE(exposed(form->widget()->windowHandle()));
    expect_title_whole(form->widget(), full_title_width(form->widget()->windowTitle()));
    form->Hide();
  }
  rtl::set_sleeper(previous);
}

TEST_F(Wayland, AMessageBoxIsAsWideAsItsTitleInQtsTitleBar) {
  const QString caption = QString::fromUtf8("Прервать чтение");
  const int full = full_title_width(caption);
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QMessageBox* shown = nullptr;
    if (!wait_for([&] { return (shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); })) {
      ADD_FAILURE() << "no box";
      return;
    }
    if (exposed(shown->windowHandle())) expect_title_whole(shown, full);
    checked = true;
    shown->button(QMessageBox::Cancel)->click();
  });
  Application->MessageBox("Прервать"_a, "Прервать чтение"_a, MB_RETRYCANCEL);
  EXPECT_TRUE(checked);
}

}  // namespace
