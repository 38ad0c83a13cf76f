#include "platform/vcl/window_system.h"

#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

int title_width(const QString& title) {
  if (title.isEmpty()) return 0;
  QFont font = QGuiApplication::font();
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() + 1);
  else
    font.setPixelSize(font.pixelSize() + 1);
  font.setBold(true);
  const QFontMetrics metrics(font);
  // The icon, minimize, maximize and close, each about as wide as the bar is high.
  const int button = metrics.height() + 8;
  return metrics.horizontalAdvance(title) + 4 * button;
}

}  // namespace vcl
