#include "platform/vcl/window_system.h"

#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace vcl {

namespace {

// Long enough for any window manager to map a window, short enough that a
// window that is never exposed (minimized) costs little.
constexpr int expose_limit_ms = 1000;

// A window marked as just shown waits for the window system to expose it anew:
// until the events of the showing are handled, the window may still count as
// exposed from before it was hidden.
const char* const awaiting_expose = "rontavel_awaiting_expose";

class ExposeWatch : public QObject {
 public:
  explicit ExposeWatch(QEventLoop* loop = nullptr) : loop_(loop) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* window = static_cast<QWindow*>(object);
    if (event->type() == QEvent::Expose && window->isExposed()) {
      window->setProperty(awaiting_expose, false);
      if (loop_) loop_->quit();
    }
    return false;
  }

 private:
  QEventLoop* loop_;
};

bool waits(const QWindow* handle) {
  return !handle->isExposed() || handle->property(awaiting_expose).toBool();
}

void wait_until_exposed(QWidget* window) {
  // The waiting loop runs what the program posted meanwhile; the offscreen
  // platform shows nobody anything, and there nothing runs out of its turn.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  if (!window->isVisible() || window->isMinimized()) return;
  QWindow* handle = window->windowHandle();
  if (!handle || !waits(handle)) return;
  QEventLoop loop;
  ExposeWatch watch(&loop);
  handle->installEventFilter(&watch);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(expose_limit_ms);
  // The user's input waits: no click or key reaches a handler in here.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  handle->removeEventFilter(&watch);
}

}  // namespace

void window_shown(QWidget* window) {
  static ExposeWatch watch;  // clears the mark when the expose comes in the message loop
  QWindow* handle = window->windowHandle();
  if (!handle) return;
  handle->installEventFilter(&watch);
  handle->setProperty(awaiting_expose, true);
}

void paint_now(QWidget* widget) {
  wait_until_exposed(widget->window());
  // The backing store sends what it painted to the window system at once.
  widget->repaint();
}

namespace {

// The font a window manager is assumed to draw titles in.
QFont title_font() {
  QFont font = QGuiApplication::font();
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() + 1);
  else
    font.setPixelSize(font.pixelSize() + 1);
  font.setBold(true);
  return font;
}

// Qt's Wayland plugin draws the title bars itself unless the compositor does
// (which it asks for) or the user turned its decorations off.
bool qt_may_draw_title_bars() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
         qEnvironmentVariableIsEmpty("QT_WAYLAND_DISABLE_WINDOWDECORATION");
}

// Qt's own title bar (its "bradient" decoration) over a frame 3 pixels wide
// on each side: the title drawn in the application's font at 14 pixels, up to
// 5 pixels before the minimize, maximize and close buttons, which every window
// has (18 pixels each, 5 apart, 8 from the bar's right end). The title is
// centred over the whole bar by its width in the application's font as it
// stands, so the larger face runs on to the right by the difference; the
// 77 pixels before the bar's end are kept on the left as well.
int qt_title_bar_width(const QString& title) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(14);
  const double drawn = QFontMetricsF(font).horizontalAdvance(title);
  const double centred = QFontMetricsF(QGuiApplication::font()).horizontalAdvance(title);
  const int text = static_cast<int>(std::ceil(std::max(drawn, 2 * drawn - centred)));
  const int beside = 5 + 3 * 18 + 2 * 5 + 8;
  const int border = 3;
  return text + 2 * beside - 2 * border;
}

}  // namespace

int title_width(const QString& title) {
  if (title.isEmpty()) return 0;
  const QFontMetrics metrics(title_font());
  // The icon, minimize, maximize and close, each about as wide as the bar is high.
  const int button = metrics.height() + 8;
  const int width = metrics.horizontalAdvance(title) + 4 * button;
  return qt_may_draw_title_bars() ? std::max(width, qt_title_bar_width(title)) : width;
}

QMargins frame_margins(const QWidget* window) {
  // Nothing frames the windows there.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return {};
  static QMargins largest;
  if (const QWindow* handle = window->windowHandle()) {
    const QMargins told = handle->frameMargins();
    if (!told.isNull()) {
      largest = QMargins(std::max(largest.left(), told.left()), std::max(largest.top(), told.top()),
                         std::max(largest.right(), told.right()), std::max(largest.bottom(), told.bottom()));
      return told;
    }
  }
  if (!largest.isNull()) return largest;
  // A title bar a little taller than its font, and thin borders.
  const int border = 4;
  return {border, QFontMetrics(title_font()).height() + 8, border, border};
}

}  // namespace vcl
