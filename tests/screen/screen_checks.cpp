// What the window tests on a real display look at.
#include "screen_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

namespace screen_test {

OwnFolders::OwnFolders(const std::string& whose)
    : home_(std::filesystem::temp_directory_path() / ("rontavel-" + whose + "-home-" + std::to_string(getpid()))) {
  std::filesystem::create_directories(home_);
  setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
}

OwnFolders::~OwnFolders() {
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

void end_program() {
  Application->DestroyForms();
  delete QCoreApplication::instance();
}

// The window on the screen, with its frame from the window manager (as the
// window system tells it now, not as the widget last heard).
bool wait_until_shown(QWidget* window) {
  return wait_for([&] {
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed() && handle->frameMargins().top() > 0;
  });
}

bool wait_until_still(QWidget* window) {
  if (!wait_until_shown(window)) return false;
  QRect last = window->windowHandle()->frameGeometry();
  int same = 0;
  return wait_for([&] {
    const QRect now = window->windowHandle()->frameGeometry();
    same = now == last ? same + 1 : 0;
    last = now;
    return same == 3;
  });
}

QImage screen_area(const QRect& area) {
  return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// The area once the screen stopped changing there for a while.
QImage settled(const QRect& area) {
  QImage last = screen_area(area);
  int same = 0;
  wait_for([&] {
    const QImage now = screen_area(area);
    same = now == last ? same + 1 : 0;
    last = now;
    return same == 3;
  });
  return last;
}

// ---- titles as the window manager draws them ----

int differing_width(const QImage& a, const QImage& b) {
  int first = a.width();
  int last = -1;
  for (int x = 0; x < a.width(); ++x)
    for (int y = 0; y < a.height(); ++y)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return last < 0 ? 0 : last - first + 1;
}

namespace {
QRect title_bar(QWidget* window) {
  const QWindow* handle = window->windowHandle();
  const QRect frame = handle->frameGeometry();
  return QRect(frame.left(), frame.top(), frame.width(), handle->frameMargins().top());
}
}  // namespace

// How wide the window manager draws the window's title: the columns of its
// title bar that change when the title is blanked. The bar must look the same
// before and after, or its window became active or inactive meanwhile. (An
// active title may be drawn with a shadow a pixel to its right.) In the
// screen's own pixels, which a scaled display has more of than the window.
int drawn_title_width(QWidget* window) {
  const QString title = window->windowTitle();
  for (int attempt = 0; attempt < 5; ++attempt) {
    const QRect bar = title_bar(window);  // where the window is now
    const QImage with_title = settled(bar);
    window->setWindowTitle(" ");
    QImage blank;
    const bool blanked = wait_for([&] { return (blank = settled(bar)) != with_title; }, 2000);
    window->setWindowTitle(title);
    if (!wait_for([&] { return settled(bar) == with_title; }, 2000) || !blanked) continue;
    return differing_width(with_title, blank);
  }
  ADD_FAILURE() << "the title bar of \"" << title.toStdString() << "\" did not settle";
  return 0;
}

// The width of the title in a window wide enough to show it whole.
int full_title_width(const QString& title) {
  QWidget wide;
  wide.setWindowTitle(title);
  wide.resize(std::min(1200, QGuiApplication::primaryScreen()->availableGeometry().width() - 20), 40);
  wide.show();
  EXPECT_TRUE(wait_until_shown(&wide));
  const int width = drawn_title_width(&wide);
  wide.close();
  return width;
}

void expect_title_whole(QWidget* window, int full_width) {
  ASSERT_TRUE(wait_until_shown(window)) << window->windowTitle().toStdString();
  ASSERT_GT(full_width, 0);
  EXPECT_NEAR(drawn_title_width(window), full_width, 1)
      << "the window manager elides \"" << window->windowTitle().toStdString() << "\" in a window "
      << window->windowHandle()->frameGeometry().width() << " pixels wide";
}

// ---- texts in controls ----

Shown text_area(QWidget* w) {
  QStyle* style = w->style();
  if (auto* label = qobject_cast<QLabel*>(w)) return {label->text(), label->contentsRect()};
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QStyle::SubElement contents = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                                        : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                         : QStyle::SE_PushButtonContents;
    return {button->text(), style->subElementRect(contents, &option, button)};
  }
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    QStyleOptionFrame option;
    option.initFrom(line);
    option.lineWidth = line->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line) : 0;
    // Qt keeps two pixels free on each side of an edit's text.
    QRect area = style->subElementRect(QStyle::SE_LineEditContents, &option, line).adjusted(2, 0, -2, 0);
    return {line->echoMode() == QLineEdit::Normal ? line->text() : QString(), area};
  }
  if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    return {combo->currentText(),
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)};
  }
  if (auto* group = qobject_cast<QGroupBox*>(w)) return {group->title(), group->rect().adjusted(8, 0, -8, 0)};
  return {};
}

void expect_texts_whole(TForm* form) {
  QWidget* window = form->widget();
  const std::string name = vcl::to_qt(form->Caption()).toStdString();
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->isWindow()) continue;
    const Shown shown = text_area(w);
    if (!shown.text.isEmpty()) {
      const int width = w->fontMetrics().horizontalAdvance(shown.text);
      EXPECT_LE(width, shown.area.width()) << name << ": \"" << shown.text.toStdString() << "\" is cut";
      EXPECT_LE(w->fontMetrics().height(), shown.area.height()) << name << ": \"" << shown.text.toStdString() << "\"";
    }
    const QWidget* parent = w->parentWidget();
    if (parent != form->client() && !qobject_cast<const QGroupBox*>(parent)) continue;  // a control's own parts
    EXPECT_TRUE(parent->rect().contains(w->geometry()))
        << name << ": \"" << shown.text.toStdString() << "\" leaves its container";
    for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == w || !other->isVisible() || other->geometry() == w->geometry()) continue;
      EXPECT_FALSE(other->geometry().intersects(w->geometry()))
          << name << ": \"" << shown.text.toStdString() << "\" overlaps \"" << text_area(other).text.toStdString()
          << "\"";
    }
  }
}

}  // namespace screen_test
