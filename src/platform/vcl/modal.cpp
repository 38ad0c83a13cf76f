/*
 * Keeps one process-wide answerer for modal requests and lets a script stand in for it. While a
 * ModalScript is installed, each request is recorded, then answered by the next queued step or,
 * with none left, by a dismissing default. Each script puts back what it displaced, so nested
 * scripts must end in reverse order.
 */
#include "platform/vcl/modal.h"

#include <utility>

#include "platform/vcl/forms.h"

namespace vcl {

namespace {
ModalAnswerer& installed() {
  static ModalAnswerer answerer;
  return answerer;
}
}  // namespace

ModalAnswerer set_modal_answerer(ModalAnswerer answerer) {
  return std::exchange(installed(), std::move(answerer));
}

const ModalAnswerer& modal_answerer() {
  return installed();
}

int escape_answer(unsigned flags) {
  // The low four bits select the button set, so icon bits don't matter: 0x24 (MB_YESNO with a
  // question icon) gives 4, hence IDNO.
  switch (flags & 0xF) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDCANCEL;
  }
}

ModalScript::ModalScript() {
  previous_ = set_modal_answerer([this](const ModalRequest& request) { return respond(request); });
}

ModalScript::~ModalScript() {
  set_modal_answerer(std::move(previous_));
}

void ModalScript::answer(int result) {
  steps_.push_back([result](const ModalRequest&) { return result; });
}

void ModalScript::answer(ModalAnswerer step) {
  steps_.push_back(std::move(step));
}

int ModalScript::respond(const ModalRequest& request) {
  asked_.push_back(request);
  if (steps_.empty()) {
    switch (request.kind) {
      case ModalKind::message_box:
        return escape_answer(request.flags);
      case ModalKind::form:
        return mrCancel;
      case ModalKind::save_dialog:
        return 0;
    }
  }
  // Taken off the queue before it runs, so a step that triggers another request gets the following
  // step, not itself again.
  ModalAnswerer step = std::move(steps_.front());
  steps_.pop_front();
  return step(request);
}

}  // namespace vcl
