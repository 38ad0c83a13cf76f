// Forms, the application object and its events, and message boxes.
#pragma once

#include <exception>
#include <memory>

#include "platform/rtl/exceptions.h"
#include "platform/vcl/controls.h"

class QEventLoop;
class TMainMenu;

namespace vcl {
class FormWidget;
}

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // Runs OnCreate; the creator calls it once the constructor is done.
  void AfterConstruction();

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);

  // Showing a hidden form activates it and runs OnActivate; activation that
  // comes back to a shown form (a modal window or message box closing,
  // another application giving way) does not.
  void SetVisible(bool visible) override;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Shows the form and runs messages until its ModalResult is set (Close sets
  // mrCancel) and the close is allowed; then hides it.
  int ShowModal();
  bool Modal() const { return modal_; }
  // Asks OnCloseQuery, then OnClose; hides the form or, for the main form,
  // ends the application. On a modal form it only sets ModalResult.
  void Close();
  bool CloseQuery();
  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result);

  void SetBorderStyle(TFormBorderStyle style);
  void SetBorderIcons(unsigned icons);  // TBorderIcon flags
  void SetPosition(TPosition position);
  void SetClientSize(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetShowHint(bool show);

  QWidget* client() const override;

  // Where the form lays out its design's coordinates, across and down, so that
  // every text shows whole in the platform's fonts and the form fits its screen.
  const vcl::Axis& across() const { return across_; }
  const vcl::Axis& down() const { return down_; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnActivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 private:
  friend class vcl::FormWidget;
  friend class TControl;
  void apply_window_flags();
  void apply_client_size();
  vcl::Extent design_client() const override;
  // Grows the scale until each visible text fits; it never shrinks, so that
  // the window does not change size back and forth with its texts. Where the
  // form would not fit its screen's work area, it gives up room where no text
  // needs it, first in the controls that scroll.
  void fit();
  void activated();  // shown, or made active by the window system: it asks next
  void activate();   // becomes the active form: OnActivate
  // Activates the forms shown while a modal form was up, now that none is.
  static void activate_pending();
  int run_modal();
  // The client area that fits the screen's work area with the window's frame.
  vcl::Extent room_on_screen() const;
  // Puts the window wholly inside the work area as far as its size allows,
  // its top left corner always; centred when asked, and again when it grew
  // where the program centred it.
  void place_on_screen(bool centre);
  // The window system has put the window up and told its frame.
  void settle();
  void close_box();  // the user closed the window
  bool close_modal();

  vcl::FormWidget* frame_;
  QWidget* client_;
  AnsiString caption_;
  TFormBorderStyle border_style_ = bsSizeable;
  unsigned border_icons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = poDesigned;
  int client_width_ = 0;  // design units
  int client_height_ = 0;
  double scale_x_ = 1.0;  // the least factors at which every text fits
  double scale_y_ = 1.0;
  vcl::Axis across_;
  vcl::Axis down_;
  bool placed_ = false;
  bool settling_ = false;  // shown, and its frame not yet told
  // Where the program last centred the window's frame, while it stands there.
  bool centred_ = false;
  vcl::Bounds centred_at_;
  bool modal_ = false;
  QWidget* owner_ = nullptr;  // the window it is shown over, while modal
  int modal_result_ = mrNone;
  QEventLoop* modal_loop_ = nullptr;
};

// Button sets and results of message boxes, with the platform's values.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Starts the GUI toolkit; every form creation does it too when needed.
  void Initialize();
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& title);

  // Creates a form owned by the application; the first one is the main form.
  template <class Form>
  void CreateForm(Form*& reference) {
    Initialize();
    reference = new Form(this);
    if (!main_form_) main_form_ = reference;
    reference->AfterConstruction();
  }
  TForm* MainForm() const { return main_form_; }

  // Shows the main form and runs the message loop until Terminate; then destroys the forms.
  void Run();
  // Handles the messages that are waiting, once, and returns.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Whether one of the application's windows is the active window of the desktop.
  bool Active() const;

  // A modal box with the text, the caption and the MB_ buttons; returns the ID of the answer.
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
  void ShowException(const Exception& e);
  // Shows the exception being handled; call it inside a catch block.
  void HandleException();

  // The full path of the running program, as the file system spells it.
  std::string ExeName() const;

  // Destroys the forms (and whatever else the application owns).
  void DestroyForms();

 private:
  AnsiString title_;
  TForm* main_form_ = nullptr;
  bool terminated_ = false;
};

extern TApplication* Application;

// A box with the text, the application's title and OK.
void ShowMessage(const AnsiString& text);

// The application becoming the active one on the desktop, and ceasing to be.
class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* owner);
  ~TApplicationEvents() override;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

 private:
  class Link;
  std::unique_ptr<Link> link_;
};

namespace vcl {
// Runs an event handler called from the message loop: an exception that
// leaves it is shown by the application, which goes on.
void guarded(const std::function<void()>& handler);
// The window that asks when a box or a dialog opens: the form shown or made
// active last that is still on the screen (the wait window during a request);
// none when no form is shown.
QWidget* asking_window(const TForm* except = nullptr);
}  // namespace vcl
