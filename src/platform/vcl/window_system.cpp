#include "platform/vcl/window_system.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vcl {

namespace {

// Long enough for any window manager to map a window, short enough that a
// window it never puts on the screen costs little.
constexpr int expose_limit_ms = 1000;

// A window marked as just shown is waited for once, until the window system
// exposes it anew: until the events of the showing are handled, the window
// may still count as exposed from before it was hidden. Later paintings draw
// at once, exposed or not (on another desktop, minimized).
const char* const awaiting_expose = "rontavel_awaiting_expose";

xcb_atom_t x_atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The first 32-bit value of a window's property, if it has one.
std::optional<uint32_t> x_cardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  if (property == XCB_ATOM_NONE) return std::nullopt;
  const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 1);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::optional<uint32_t> value;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return value;
}

// What an X window manager tells of a window it manages: iconic (ICCCM's
// WM_STATE), or on a desktop other than the one shown (EWMH). A window it has
// not taken up yet is neither.
class XWindowState {
 public:
  explicit XWindowState(const QWindow* window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    connection_ = x11->connection();
    window_ = static_cast<xcb_window_t>(window->winId());
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    wm_state_ = x_atom(connection_, "WM_STATE");
    desktop_ = x_atom(connection_, "_NET_WM_DESKTOP");
    current_desktop_ = x_atom(connection_, "_NET_CURRENT_DESKTOP");
  }

  bool off_screen() const {
    if (!connection_) return false;
    constexpr uint32_t iconic = 3;
    if (x_cardinal(connection_, window_, wm_state_) == iconic) return true;
    constexpr uint32_t every_desktop = 0xFFFFFFFF;
    const std::optional<uint32_t> desktop = x_cardinal(connection_, window_, desktop_);
    const std::optional<uint32_t> current = x_cardinal(connection_, root_, current_desktop_);
    return desktop && current && *desktop != every_desktop && *desktop != *current;
  }

  // A change of what off_screen reads.
  bool tells(const xcb_generic_event_t* event) const {
    if (!connection_ || (event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    return (change->window == window_ && (change->atom == wm_state_ || change->atom == desktop_)) ||
           (change->window == root_ && change->atom == current_desktop_);
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_window_t root_ = 0;
  xcb_atom_t wm_state_ = XCB_ATOM_NONE;
  xcb_atom_t desktop_ = XCB_ATOM_NONE;
  xcb_atom_t current_desktop_ = XCB_ATOM_NONE;
};

// A window that no screen shows: every output off, or placed beyond them all.
bool beyond_screens(const QWindow* window) {
  const QRect area = window->frameGeometry();
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().intersects(area)) return false;
  return true;
}

// Ends the wait when the window is exposed, or when the window system tells
// that it will not show it.
class ExposeWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  ExposeWatch() = default;
  ExposeWatch(QEventLoop* loop, const XWindowState* x_state) : loop_(loop), x_state_(x_state) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* window = static_cast<QWindow*>(object);
    if (event->type() == QEvent::Expose && window->isExposed()) {
      window->setProperty(awaiting_expose, false);
      if (loop_) loop_->quit();
    }
    if (loop_ && event->type() == QEvent::WindowStateChange && (window->windowStates() & Qt::WindowMinimized))
      loop_->quit();
    return false;
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (loop_ && x_state_ && type == "xcb_generic_event_t" &&
        x_state_->tells(static_cast<const xcb_generic_event_t*>(message)) && x_state_->off_screen())
      loop_->quit();
    return false;
  }

 private:
  QEventLoop* loop_ = nullptr;
  const XWindowState* x_state_ = nullptr;
};

void wait_until_exposed(QWidget* window) {
  // The waiting loop runs what the program posted meanwhile; the offscreen
  // platform shows nobody anything, and there nothing runs out of its turn.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  if (!window->isVisible()) return;
  QWindow* handle = window->windowHandle();
  if (!handle || !handle->property(awaiting_expose).toBool()) return;
  // Once for each show, whatever comes of it.
  handle->setProperty(awaiting_expose, false);
  if ((handle->windowStates() & Qt::WindowMinimized) || beyond_screens(handle)) return;
  const XWindowState x_state(handle);
  if (x_state.off_screen()) return;
  QEventLoop loop;
  ExposeWatch watch(&loop, &x_state);
  handle->installEventFilter(&watch);
  QCoreApplication::instance()->installNativeEventFilter(&watch);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(expose_limit_ms);
  // The user's input waits: no click or key reaches a handler in here.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  QCoreApplication::instance()->removeNativeEventFilter(&watch);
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
