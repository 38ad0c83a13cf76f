#include "desktop.h"

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "xserver.h"

namespace screen_test {

namespace {

std::string& setup_failure() {
  static std::string failure;
  return failure;
}

xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection(), xcb_intern_atom(connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return value;
}

}  // namespace

void WindowsOnADisplay::SetUp() {
  try {
    server_ = std::make_unique<XServer>();
  } catch (const std::exception& e) {
    setup_failure() = e.what();
    return;
  }
  setenv("DISPLAY", server_->display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The fonts and style a desktop without settings of its own gives.
  for (const char* name : {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_FONT_DPI"})
    unsetenv(name);
  folders_ = std::make_unique<OwnFolders>("screen");
  windows_.SetUp();
  app_test::write_ini("Port=COM1\r\nSpeed=9600\r\nNCase=1\r\n");
}

void WindowsOnADisplay::TearDown() {
  if (!server_) return;
  windows_.TearDown();
  delete QCoreApplication::instance();  // leaves the display before it goes
  server_.reset();
  folders_.reset();
}

const std::string& WindowsOnADisplay::failure() {
  return setup_failure();
}

std::vector<std::uint32_t> x_values(std::uint32_t window, const char* property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection(), xcb_get_property(connection(), 0, window, atom(property), XCB_ATOM_ANY, 0, 64), nullptr);
  std::vector<std::uint32_t> values;
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

std::vector<std::string> x_atom_names(std::uint32_t window, const char* property) {
  std::vector<std::string> names;
  for (std::uint32_t value : x_values(window, property)) {
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(connection(), xcb_get_atom_name(connection(), value), nullptr);
    if (reply) names.emplace_back(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
  }
  return names;
}

std::uint32_t x_transient_for(std::uint32_t window) {
  const std::vector<std::uint32_t> values = x_values(window, "WM_TRANSIENT_FOR");
  return values.empty() ? 0 : values[0];
}

bool x_viewable(std::uint32_t window) {
  xcb_get_window_attributes_reply_t* reply =
      xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), window), nullptr);
  const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(reply);
  return viewable;
}

bool x_popup_shown() {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), x_root()), nullptr);
  bool shown = false;
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !shown; ++i) {
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), children[i]), nullptr);
      if (attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        // Not the window manager's helpers that it keeps beyond the screen.
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), children[i]), nullptr);
        shown = geometry && geometry->x + geometry->width > 0 && geometry->y + geometry->height > 0;
        std::free(geometry);
      }
      std::free(attributes);
    }
  }
  std::free(tree);
  return shown;
}

std::uint32_t x_root() {
  return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

void x_set_cardinal(std::uint32_t window, const char* property, std::uint32_t value) {
  xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL, 32, 1, &value);
  xcb_flush(connection());
}

void x_ask_window_manager(std::uint32_t window, const char* message, std::vector<std::uint32_t> data) {
  xcb_client_message_event_t event = {};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window ? window : x_root();
  event.type = atom(message);
  data.resize(5);
  std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
  xcb_send_event(connection(), 0, x_root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection());
}

void x_sync() {
  // The X server sends events in order: once the marker's change comes back,
  // whatever came before it has been read, and the next turn delivers it.
  struct Marker : QAbstractNativeEventFilter {
    std::uint32_t window = 0;
    xcb_atom_t property = XCB_ATOM_NONE;
    bool seen = false;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
      const auto* event = static_cast<const xcb_generic_event_t*>(message);
      if (type == "xcb_generic_event_t" && (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        seen = seen || (change->window == window && change->atom == property);
      }
      return false;
    }
  } marker;
  QWindow window;
  window.create();
  marker.window = static_cast<std::uint32_t>(window.winId());
  marker.property = atom("RONTAVEL_TEST_SYNC");
  QCoreApplication::instance()->installNativeEventFilter(&marker);
  x_set_cardinal(marker.window, "RONTAVEL_TEST_SYNC", 1);
  wait_for([&] { return marker.seen; }, 5000);
  QCoreApplication::processEvents();
  QCoreApplication::instance()->removeNativeEventFilter(&marker);
}

bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  const pid_t pid = spawn(command, environment_with({}), "/dev/null");
  const int status = wait_for_exit(pid, std::chrono::seconds(10));
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double unpainted_share(QWidget* window) {
  const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage shown = QGuiApplication::primaryScreen()
                           ->grabWindow(window->winId(), 0, 0, own.width(), own.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  if (shown.size() != own.size()) return 1.0;
  long differing = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x) differing += own.pixel(x, y) != shown.pixel(x, y);
  return static_cast<double>(differing) / (own.width() * own.height());
}

WaitRecorder::WaitRecorder() : base_level_(QThread::currentThread()->loopLevel()) {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (QThread::currentThread()->loopLevel() > base_level_) ++turns_;
    if (on_turn) on_turn();
  });
  timer_.start(10);
}

}  // namespace screen_test
