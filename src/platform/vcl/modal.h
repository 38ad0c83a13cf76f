// Message boxes, modal forms and the save dialog ask the user through one
// answerer. By default it is the user and real dialogs; a test installs a
// script that answers in its place and records what was asked.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/rtl/text.h"

class TForm;
class TSaveDialog;

namespace vcl {

enum class ModalKind { message_box, form, save_dialog };

struct ModalRequest {
  ModalKind kind;
  AnsiString text;     // the message of a box
  AnsiString caption;  // the caption of a box or a form, the title of a dialog
  unsigned flags = 0;  // the MB_ buttons and icon of a box
  TForm* form = nullptr;
  TSaveDialog* dialog = nullptr;
};

// Returns what the user would: the ID of a box's button; a form's modal result
// (0: the one the form holds); 1 for a confirmed dialog (after setting its
// FileName) or 0. While it runs for a form, the form is shown and modal.
using ModalAnswerer = std::function<int(const ModalRequest&)>;
// Installs an answerer and returns the previous one; an empty one brings back real dialogs.
ModalAnswerer set_modal_answerer(ModalAnswerer answerer);
// The installed answerer, empty when the user answers.
const ModalAnswerer& modal_answerer();

// A test's answers in order. Once they run out, a box answers as its Esc key
// would (OK, Cancel or No), a form closes, a dialog is cancelled.
class ModalScript {
 public:
  ModalScript();
  ~ModalScript();
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

  void answer(int result);
  void answer(ModalAnswerer step);
  const std::vector<ModalRequest>& asked() const { return asked_; }
  int pending() const { return static_cast<int>(steps_.size()); }

 private:
  int respond(const ModalRequest& request);

  std::deque<ModalAnswerer> steps_;
  std::vector<ModalRequest> asked_;
  ModalAnswerer previous_;
};

// The answer of a box closed with Esc or its close box.
int escape_answer(unsigned flags);

}  // namespace vcl
