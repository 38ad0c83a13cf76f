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

class ExposeWatch : public QObject {
 public:
  explicit ExposeWatch(QEventLoop& loop) : loop_(loop) {}

 protected:
  bool eventFilter(QObject* window, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(window)->isExposed()) loop_.quit();
    return false;
  }

 private:
  QEventLoop& loop_;
};

void wait_until_exposed(QWidget* window) {
  if (!window->isVisible() || window->isMinimized()) return;
  QWindow* handle = window->windowHandle();
  if (!handle || handle->isExposed()) return;
  QEventLoop loop;
  ExposeWatch watch(loop);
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
