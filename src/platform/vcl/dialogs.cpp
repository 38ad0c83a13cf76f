/*
 * Asks the user for a file name to save under, and runs the handler attached to an action. A modal
 * answerer, when one is set, replaces the Qt dialog; both routes then meet at the step that
 * completes the name with the default extension. The name stays in file system bytes throughout,
 * while title and filter are converted for Qt.
 */
#include "platform/vcl/dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QStringList>

#include "platform/vcl/forms.h"
#include "platform/vcl/modal.h"
#include "platform/vcl/qt_text.h"

namespace {

// "Text files|*.txt;*.log|All|*.*" becomes "Text files (*.txt *.log);;All (*.*)".
QString qt_filter(const AnsiString& filter) {
  if (filter.empty()) return {};
  std::vector<AnsiString> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = filter.find('|', from);
    // At the last part bar is npos, and the oversized count makes substr take all that remains.
    parts.push_back(filter.substr(from, bar - from));
    if (bar == AnsiString::npos) break;
    from = bar + 1;
  }
  QStringList filters;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    const AnsiString& description = parts[i];
    AnsiString patterns = i + 1 < parts.size() ? parts[i + 1] : description;
    for (char& c : patterns)
      if (c == ';') c = ' ';
    filters << vcl::to_qt(description + " (" + patterns + ")");
  }
  return filters.join(";;");
}

bool has_extension(const std::string& path) {
  // Only a dot after the last slash counts: "/data.d/report" has no extension,
  // "/data.d/report.txt" has one.
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

}  // namespace

TSaveDialog::TSaveDialog(TComponent* owner) : TComponent(owner) {}

bool TSaveDialog::Execute() {
  bool confirmed = false;
  if (const vcl::ModalAnswerer& answer = vcl::modal_answerer()) {
    // The answerer receives the dialog itself, as its result tells only whether the user
    // confirmed.
    confirmed = answer({vcl::ModalKind::save_dialog, {}, title_, 0, nullptr, this}) != 0;
  } else {
    Application->Initialize();
    // A name with wildcards is a pattern, not a name to offer.
    const bool is_pattern = file_name_.find_first_of("*?") != std::string::npos;
    const QString chosen = QFileDialog::getSaveFileName(vcl::asking_window(), vcl::to_qt(title_),
                                                        is_pattern ? QString() : QFile::decodeName(file_name_.c_str()),
                                                        qt_filter(filter_));
    // A cancelled dialog returns an empty name, and the earlier file name is kept.
    confirmed = !chosen.isEmpty();
    if (confirmed) file_name_ = QFile::encodeName(chosen).toStdString();
  }
  if (confirmed && !default_ext_.empty() && !has_extension(file_name_)) {
    // Both "txt" and ".txt" turn "report" into "report.txt".
    const bool dotted = default_ext_.front() == '.';
    file_name_ += dotted ? default_ext_ : "." + default_ext_;
  }
  return confirmed;
}

TAction::TAction(TComponent* owner, TActionList* list) : TComponent(owner), list_(list) {}

bool TAction::Execute() {
  if (!OnExecute) return false;
  // An exception from the handler passes on to the caller.
  OnExecute(this);
  return true;
}
