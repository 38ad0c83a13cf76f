// What the window tests on a real display look at: the windows as the window
// system shows them, their title bars, and whether each text shows whole.
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <string>

class QWidget;
class TForm;

namespace screen_test {

// ---- the program on a display of the test's own ----

// The program's files in folders of the test program's own, while it lives:
// XDG_CONFIG_HOME and XDG_STATE_HOME point there.
class OwnFolders {
 public:
  explicit OwnFolders(const std::string& whose);
  ~OwnFolders();
  OwnFolders(const OwnFolders&) = delete;
  OwnFolders& operator=(const OwnFolders&) = delete;

 private:
  std::filesystem::path home_;
};

// Ends the program: its windows and Qt's application go while the display still stands.
void end_program();

// ---- waiting for the window system, never for a set time ----

// Lets the program's messages run until `done` holds, for at most a few seconds.
template <typename Done>
bool wait_for(Done done, int limit_ms = 10000) {
  const QDeadlineTimer limit(limit_ms);
  while (!done()) {
    if (limit.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// The window on the screen, with its frame from the window manager (as the
// window system tells it now, not as the widget last heard).
bool wait_until_shown(QWidget* window);
// Shown, and its frame stopped moving for a while: the program and the window
// manager are done placing it.
bool wait_until_still(QWidget* window);

// What the screen shows in the area, now and once it stopped changing there.
QImage screen_area(const QRect& area);
QImage settled(const QRect& area);

// ---- titles as the window manager draws them ----

// How many columns there are from the first to the last column in which two
// pictures of the same size differ; 0 when they are alike.
int differing_width(const QImage& a, const QImage& b);

// How wide the window manager draws the window's title.
int drawn_title_width(QWidget* window);
// The width of the title in a window wide enough to show it whole.
int full_title_width(const QString& title);
void expect_title_whole(QWidget* window, int full_width);

// ---- texts in controls ----

// Where a control draws its text, and the text.
struct Shown {
  QString text;
  QRect area;
};
Shown text_area(QWidget* w);

// Each visible control of the window: its text fits where it is drawn, it
// lies inside its container, and it overlaps none of its neighbours (but for
// list boxes laid on one another on purpose).
void expect_texts_whole(TForm* form);

}  // namespace screen_test
