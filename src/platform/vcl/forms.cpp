#include "platform/vcl/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/sysutils.h"
#include "platform/vcl/modal.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/signals.h"
#include "platform/vcl/window_system.h"

using vcl::from_qt;
using vcl::to_qt;

namespace vcl {

// An exception must not unwind through Qt's event dispatch, so it ends here. HandleException runs
// while the catch block is still active, which its rethrow depends on.
void guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    Application->HandleException();
  }
}

// The form's window: the window system's close box asks the form.
class FormWidget : public QWidget {
 public:
  TForm* form = nullptr;

  // Hears from the window system when it put the window up, with its frame.
  void watch_window() {
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (form) form->close_box();
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && form) form->activated();
    QWidget::changeEvent(event);
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (form && form->settling_ && (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)) {
      // Its place is known once it is exposed, its frame once the window manager tells it.
      const auto* handle = static_cast<QWindow*>(object);
      if (handle->isExposed() && !handle->frameMargins().isNull()) form->settle();
    }
    return false;
  }
};

namespace {
// Lists of forms that live as long as the application object: forms may be
// destroyed after the static objects are (at exit), and they leave the lists.
std::vector<TForm*>& form_list() {
  return *new std::vector<TForm*>;
}
// The forms, the one shown or activated last first: the first shown one is
// the window that asks when a box or a dialog opens.
std::vector<TForm*>& recent_forms() {
  static std::vector<TForm*>& forms = form_list();
  return forms;
}
// The forms whose ShowModal runs, the innermost last.
std::vector<TForm*>& modal_forms() {
  static std::vector<TForm*>& forms = form_list();
  return forms;
}
// Shown while a modal form was up: they become active when it goes.
std::vector<TForm*>& pending_activations() {
  static std::vector<TForm*>& forms = form_list();
  return forms;
}

void forget(std::vector<TForm*>& forms, const TForm* form) {
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

// A form shown while a modal form is on the screen stays behind it and
// inactive until that one goes; the innermost modal form itself is not held.
bool held_by_modal(const TForm* form) {
  const std::vector<TForm*>& modal = modal_forms();
  for (auto it = modal.rbegin(); it != modal.rend(); ++it) {
    if (*it == form) return false;
    if ((*it)->Visible()) return true;
  }
  return false;
}
}  // namespace

QWidget* asking_window(const TForm* except) {
  for (TForm* form : recent_forms())
    if (form != except && form->Visible() && form->widget()->isVisible()) return form->widget();
  return nullptr;
}

namespace {
// The client area keeps the controls aligned to its edges when it is resized.
class ClientWidget : public QWidget {
 public:
  std::function<void()> resized;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (resized) resized();
  }
};

void bring_to_front(QWidget* window) {
  // The offscreen platform has no stacking order and says so on every raise.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
  window->activateWindow();
}

QApplication* qt_application() {
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
  // QApplication keeps references to argc and argv for its whole life, so they are static and not
  // locals.
  static int argc = 1;
  static char name[] = "rontavel";
  static char* argv[] = {name, nullptr};
  auto* app = new QApplication(argc, argv);
  // Closing the main form ends the application, not closing the last window.
  app->setQuitOnLastWindowClosed(false);
  // Qt's own dialogs (the save dialog) speak the language of the program's texts.
  static QTranslator qt_texts;
  if (qt_texts.load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt_texts);
  return app;
}
}  // namespace

}  // namespace vcl

// ---- TForm ----

namespace {
// Runs inside the base-class initializer of TForm, because a QApplication must exist before the
// first QWidget is made.
QWidget* new_frame() {
  vcl::qt_application();
  return new vcl::FormWidget;
}
}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner, new_frame()), frame_(static_cast<vcl::FormWidget*>(widget())) {
  // A form owned by another form is still a window of its own.
  SetParent(nullptr);
  // Marks the form hidden through the base class, passing by the override that works on the frame
  // window, so that the first Show counts as a change.
  TControl::SetVisible(false);
  frame_->form = this;
  auto* client = new vcl::ClientWidget;
  client->resized = [this] { Realign(); };
  client_ = client;
  auto* layout = new QVBoxLayout(frame_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(client_);
  apply_window_flags();
  SetClientSize(320, 240);
}

TForm::~TForm() {
  // The controls go while the window that holds their widgets still stands.
  DestroyComponents();
  frame_->form = nullptr;
  for (std::vector<TForm*>* forms : {&vcl::recent_forms(), &vcl::modal_forms(), &vcl::pending_activations()})
    vcl::forget(*forms, this);
  // A form shown over this one keeps its window.
  for (QObject* child : frame_->children())
    if (auto* over = dynamic_cast<vcl::FormWidget*>(child))
      over->setParent(nullptr, (over->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
}

// CreateForm calls this after it has stored the pointer and the main form, so an OnCreate handler
// can already use both.
void TForm::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

QWidget* TForm::client() const {
  return client_;
}

void TForm::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  frame_->setWindowTitle(to_qt(caption));
  fit();
}

void TForm::apply_window_flags() {
  const bool shown = frame_->isVisible();
  // A form over the window it was opened from is that window's dialog: window
  // managers and compositors keep it above that window.
  const Qt::WindowFlags type = owner_ ? Qt::Dialog : Qt::Window;
  Qt::WindowFlags flags = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (border_icons_ & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (border_icons_ & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
  const bool sizeable = border_style_ == bsSizeable || border_style_ == bsSizeToolWin;
  if (sizeable && (border_icons_ & biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
  if (border_style_ == bsNone) flags = type | Qt::FramelessWindowHint;
  frame_->setParent(owner_, flags);
  frame_->layout()->setSizeConstraint(sizeable ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
  if (shown) {
    frame_->show();
    vcl::window_shown(frame_);
  }
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  border_style_ = style;
  apply_window_flags();
  SetClientSize(client_width_, client_height_);
}

void TForm::SetBorderIcons(unsigned icons) {
  border_icons_ = icons;
  apply_window_flags();
}

void TForm::SetPosition(TPosition position) {
  position_ = position;
}

void TForm::SetClientSize(int width, int height) {
  client_width_ = width;
  client_height_ = height;
  apply_client_size();
}

void TForm::apply_client_size() {
  const int width = across_(client_width_);
  const int height = down_(client_height_);
  QLayout* layout = frame_->layout();
  if (border_style_ == bsSizeable || border_style_ == bsSizeToolWin) {
    // Maximized, the window system decides the size.
    if (frame_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    client_->setMinimumSize(0, 0);
    client_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const int menu = layout->menuBar() ? layout->menuBar()->sizeHint().height() : 0;
    frame_->resize(width, height + menu);
  } else {
    client_->setFixedSize(width, height);
  }
  layout->activate();
  client_->resize(width, height);
  Realign();
}

vcl::Extent TForm::design_client() const {
  return {client_width_, client_height_};
}

// Until the first show the layout may not have given the client its size yet.
int TForm::ClientWidth() const {
  return placed_ ? client_->width() : client_width_;
}
int TForm::ClientHeight() const {
  return placed_ ? client_->height() : client_height_;
}

void TForm::SetShowHint(bool show) {
  frame_->setAttribute(Qt::WA_AlwaysShowToolTips, show);
}

void TForm::SetVisible(bool visible) {
  if (visible == Visible()) {
    if (visible && !vcl::held_by_modal(this)) vcl::bring_to_front(frame_);
    return;
  }
  TControl::SetVisible(visible);
  if (!visible) {
    frame_->hide();
    return;
  }
  // The menu bar has its height only now that it holds its items.
  const bool first = !placed_;
  if (first) {
    placed_ = true;
    fit();
    apply_client_size();
  }
  if (first && position_ == poScreenCenter) place_on_screen(true);
  frame_->show();
  settling_ = true;
  frame_->watch_window();
  vcl::window_shown(frame_);
  activated();
  // A modal window on the screen keeps it inactive until that window goes.
  if (vcl::held_by_modal(this)) {
    vcl::forget(vcl::pending_activations(), this);
    vcl::pending_activations().push_back(this);
    return;
  }
  activate();
}

void TForm::activate() {
  vcl::bring_to_front(frame_);
  // The form became active by being shown: this, and only this, runs OnActivate.
  vcl::guarded([this] {
    if (OnActivate) OnActivate(this);
  });
}

void TForm::activated() {
  vcl::forget(vcl::recent_forms(), this);
  vcl::recent_forms().insert(vcl::recent_forms().begin(), this);
}

void TForm::activate_pending() {
  std::vector<TForm*>& pending = vcl::pending_activations();
  std::vector<TForm*> held;
  while (!pending.empty()) {
    TForm* form = pending.front();
    pending.erase(pending.begin());
    if (!form->Visible()) continue;
    if (vcl::held_by_modal(form))
      held.push_back(form);
    else
      form->activate();
  }
  pending.insert(pending.end(), held.begin(), held.end());
}

vcl::Extent TForm::room_on_screen() const {
  const QScreen* screen = frame_->screen();
  if (!screen) return {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
  const QRect area = screen->availableGeometry();
  const QMargins frame = vcl::frame_margins(frame_);
  const QWidget* menu = frame_->layout()->menuBar();
  const int menu_height = menu ? menu->sizeHint().height() : 0;
  return {area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom() - menu_height};
}

void TForm::place_on_screen(bool centre) {
  const QScreen* screen = frame_->screen();
  if (!screen || (frame_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = vcl::frame_margins(frame_);
  const QWindow* handle = frame_->windowHandle();
  const bool framed = handle && !handle->frameMargins().isNull();
  const QSize outer = frame_->size().grownBy(frame);
  // A move places the frame's corner (the window manager puts the frame there).
  const QPoint now = framed ? handle->frameGeometry().topLeft() : frame_->pos();
  // A window that the program centred and nobody moved since stays centred (on
  // a scaled screen, the window system tells a place a pixel off).
  centre = centre || (centred_ && (now - QPoint(centred_at_.left, centred_at_.top)).manhattanLength() <= 2);
  QPoint at =
      centre ? area.topLeft() + QPoint((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2) : now;
  at.setX(std::max(area.left(), std::min(at.x(), area.left() + area.width() - outer.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.top() + area.height() - outer.height())));
  centred_ = centre;
  centred_at_ = {at.x(), at.y(), outer.width(), outer.height()};
  if (at == now) return;
  frame_->move(at);
}

void TForm::settle() {
  settling_ = false;
  fit();  // with the frame as told
  place_on_screen(false);
}

bool TForm::CloseQuery() {
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(this, can_close);
  return can_close;
}

// A modal form asks no handlers here: the result ends the loop in ShowModal, which then calls
// close_modal() to ask them.
void TForm::Close() {
  if (modal_) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (action == caMinimize) {
    frame_->showMinimized();
    return;
  }
  Hide();
  if (Application->MainForm() == this) Application->Terminate();
}

void TForm::close_box() {
  vcl::guarded([this] { Close(); });
}

void TForm::SetModalResult(int result) {
  modal_result_ = result;
  // Without a loop yet, as when OnActivate sets a result during Show, the value is just kept and
  // ShowModal finds it before waiting.
  if (modal_loop_ && result != mrNone) modal_loop_->quit();
}

bool TForm::close_modal() {
  if (!CloseQuery()) return false;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return false;
  Hide();
  return true;
}

int TForm::ShowModal() {
  int result = mrNone;
  {
    struct ModalState {
      TForm* form;
      ~ModalState() {
        form->modal_ = false;
        form->modal_loop_ = nullptr;
        if (form->Visible()) form->Hide();
        form->frame_->setWindowModality(Qt::NonModal);
        vcl::forget(vcl::modal_forms(), form);
        if (form->owner_) {
          form->owner_ = nullptr;
          form->apply_window_flags();
        }
      }
    } state{this};
    modal_result_ = mrNone;
    modal_ = true;
    vcl::modal_forms().push_back(this);
    if (QWidget* owner = vcl::asking_window(this)) {
      if (Visible()) Hide();
      owner_ = owner;
      apply_window_flags();
    }
    result = run_modal();
  }
  // This window has gone and its loop is over: what was shown meanwhile
  // becomes active now, as the window system hands the focus on.
  activate_pending();
  return result;
}

int TForm::run_modal() {
  if (const vcl::ModalAnswerer& answer = vcl::modal_answerer()) {
    Show();
    const int result = answer({vcl::ModalKind::form, {}, caption_, 0, this, nullptr});
    if (modal_result_ == mrNone) modal_result_ = result != mrNone ? result : mrCancel;
    // A script cannot keep the form open: a refused close ends it all the same.
    close_modal();
    return modal_result_;
  }
  if (Visible()) Hide();
  frame_->setWindowModality(Qt::ApplicationModal);
  Show();
  QEventLoop loop;
  modal_loop_ = &loop;
  for (;;) {
    if (modal_result_ == mrNone && !Application->Terminated()) loop.exec();
    if (Application->Terminated()) {
      modal_result_ = mrCancel;
      break;
    }
    if (close_modal()) break;
    modal_result_ = mrNone;
  }
  return modal_result_;
}

// ---- TApplication ----

// Never destroyed: when the display goes (a logout) the toolkit ends the
// process, and windows destroyed from a static destructor then would crash
// it. Run destroys the windows while the toolkit can.
TApplication* Application = new TApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  DestroyForms();
}

void TApplication::DestroyForms() {
  DestroyComponents();
  main_form_ = nullptr;
}

void TApplication::Initialize() {
  vcl::qt_application();
}

void TApplication::SetTitle(const AnsiString& title) {
  title_ = title;
  Initialize();
  // Not Qt's display name: Qt would append it to the caption of every window
  // and box, where the caption alone is meant to be read.
}

void TApplication::Run() {
  Initialize();
  // A logout ends the program as closing its main window does.
  const vcl::EndOnSignals logout([this] { Terminate(); });
  if (main_form_ && !terminated_) main_form_->Show();
  if (!terminated_) QApplication::exec();
  DestroyForms();
}

void TApplication::ProcessMessages() {
  Initialize();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::exit(0);  // ends every running loop, modal ones too
}

bool TApplication::Active() const {
  return QCoreApplication::instance() && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

std::string TApplication::ExeName() const {
  return executable_path();
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  if (const vcl::ModalAnswerer& answer = vcl::modal_answerer())
    return answer({vcl::ModalKind::message_box, text, caption, flags, nullptr, nullptr});
  Initialize();
  // Over the window that asks, which window managers keep it above.
  QMessageBox box(vcl::asking_window());
  box.setText(to_qt(text));
  box.setWindowTitle(to_qt(caption));
  box.setTextFormat(Qt::PlainText);
  switch (flags & 0xF0) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
  }
  // The buttons speak the language of the program's texts, as the system's own boxes do.
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
    AnsiString text;
  };
  std::vector<Choice> choices;
  switch (flags & 0xF) {
    case MB_OKCANCEL:
      choices = {{QMessageBox::Ok, IDOK, "ОК"_a}, {QMessageBox::Cancel, IDCANCEL, "Отмена"_a}};
      break;
    case MB_ABORTRETRYIGNORE:
      choices = {{QMessageBox::Abort, IDABORT, "Прервать"_a},
                 {QMessageBox::Retry, IDRETRY, "Повтор"_a},
                 {QMessageBox::Ignore, IDIGNORE, "Пропустить"_a}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES, "Да"_a},
                 {QMessageBox::No, IDNO, "Нет"_a},
                 {QMessageBox::Cancel, IDCANCEL, "Отмена"_a}};
      break;
    case MB_YESNO:
      choices = {{QMessageBox::Yes, IDYES, "Да"_a}, {QMessageBox::No, IDNO, "Нет"_a}};
      break;
    case MB_RETRYCANCEL:
      choices = {{QMessageBox::Retry, IDRETRY, "Повтор"_a}, {QMessageBox::Cancel, IDCANCEL, "Отмена"_a}};
      break;
    default:
      choices = {{QMessageBox::Ok, IDOK, "ОК"_a}};
  }
  const int escape = vcl::escape_answer(flags);
  for (const Choice& choice : choices) {
    QPushButton* button = box.addButton(choice.button);
    button->setText(to_qt(choice.text));
    if (choice.id == escape) box.setEscapeButton(button);
  }
  // Return answers with the first button, as the platform's boxes do.
  box.setDefaultButton(static_cast<QPushButton*>(box.button(choices.front().button)));
  // At least as wide as its caption in the title bar: the caption may be all
  // that tells the user what the box is about.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(vcl::title_width(box.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  box.exec();
  for (const Choice& choice : choices)
    if (box.clickedButton() == box.button(choice.button)) return choice.id;
  return escape;
}

void TApplication::ShowException(const Exception& e) {
  MessageBox(e.Message, title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleException() {
  try {
    // Rethrows the exception being handled so that its type picks the text; with none active,
    // throw would end the program. The last branch lets types outside both families still bring up
    // a box.
    throw;
  } catch (const Exception& e) {
    ShowException(e);
  } catch (const std::exception& e) {
    ShowException(Exception(e.what()));
  } catch (...) {
    ShowException(Exception(""));
  }
}

void ShowMessage(const AnsiString& text) {
  Application->MessageBox(text, Application->Title(), MB_OK);
}

// ---- TApplicationEvents ----

class TApplicationEvents::Link {
 public:
  QMetaObject::Connection connection;
  bool active = false;
};

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner), link_(std::make_unique<Link>()) {
  QApplication* app = vcl::qt_application();
  link_->active = Application->Active();
  link_->connection = QObject::connect(app, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState s) {
    const bool active = s == Qt::ApplicationActive;
    // Qt tells several inactive states apart, so a step from inactive to hidden changes nothing
    // here and is dropped.
    if (active == link_->active) return;
    link_->active = active;
    vcl::guarded([&] {
      const TNotifyEvent& handler = active ? OnActivate : OnDeactivate;
      if (handler) handler(this);
    });
  });
}

TApplicationEvents::~TApplicationEvents() {
  // The lambda holds this and was connected without a context object, so Qt would go on calling it
  // after the object is gone.
  QObject::disconnect(link_->connection);
}
