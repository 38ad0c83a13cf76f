// Inside the layer only: what the window system decides, and the layer
// waits for or allows for.
#pragma once

class QMargins;
class QString;
class QWidget;

namespace vcl {

// Paints the widget on the screen before it returns. A window shown a moment
// ago is not yet on the screen, and painting it then draws nothing: it is
// first waited for, a bounded time, until the window system exposes it.
void paint_now(QWidget* widget);
// Tells that a hidden window was just shown: the next painting waits for it.
void window_shown(QWidget* window);

// The width a title bar needs to show the title whole: the title, and the
// window's icon and buttons beside it. The window manager draws titles in a
// font of its own that no application can ask about, commonly a bold face at
// about the size of the application's font: this allows for one a point larger.
// Where Qt draws the title bars itself (on Wayland without the compositor's
// decorations), it allows for Qt's own bar as well.
int title_width(const QString& title);

// The frame the window system puts around a window: as it told for this
// window once the window was up; before that, the largest it told for the
// program's windows so far, or a guess while none was up.
QMargins frame_margins(const QWidget* window);

}  // namespace vcl
