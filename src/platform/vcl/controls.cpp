/*
 * Wraps Qt widgets as components: a control here creates its widget, hands it to TControl and
 * deletes it when it goes. The parent link exists twice, as parent_ with children_ and as the Qt
 * parent, and both have to change together. Setters push values to the widget, and text_extent
 * reports the room its text needs. Widget signals come back through lambdas to the event handlers,
 * run inside vcl::guarded. A combo box treats its own items and index as the truth and copies them
 * to Qt with signals blocked, so only the user's acts reach its OnChange.
 */
#include "platform/vcl/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/window_system.h"

using vcl::from_qt;
using vcl::to_qt;

// ---- TControl ----

TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner), widget_(widget), design_{0, 0, widget->width(), widget->height()} {
  // An owner that is a container becomes the first parent as well; with any other owner the widget
  // stays parentless and unshown until SetParent is called. Only the TControl part exists at this
  // point, so virtual calls made from here do not reach a subclass.
  if (auto* container = dynamic_cast<TWinControl*>(owner)) SetParent(container);
}

// The control leaves its parent's list first, so that the parent is never left with a pointer to a
// dead child. Deleting the widget also deletes any Qt children still in it, which is why
// TWinControl detaches its children in its own destructor, before this one runs.
TControl::~TControl() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  delete widget_;
}

void TControl::SetParent(TWinControl* parent) {
  // Setting the same parent again changes nothing; without this test the control would be moved to
  // the end of the sibling order.
  if (parent == parent_) return;
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  // A widget without a parent would become a window of its own: keep it hidden then.
  widget_->setParent(parent ? parent->client() : nullptr);
  if (parent) {
    parent->children_.push_back(this);
    // Qt hides a widget when its parent changes, so the wanted state is applied again here. It
    // comes from visible_, which SetVisible records even while there is no parent.
    widget_->setVisible(visible_);
    place();
    text_changed();
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // design_ keeps the bounds as they were asked for, while Left, Top, Width and Height read what
  // the widget has now; the two need not agree.
  design_ = {left, top, width, height};
  place();
  text_changed();
}

TForm* TControl::form() const {
  // The walk starts at the control itself, so a form answers with itself. A chain of parents that
  // ends without a form gives null, which callers must expect.
  for (const TControl* c = this; c; c = c->parent_)
    if (auto* f = dynamic_cast<TForm*>(const_cast<TControl*>(c))) return f;
  return nullptr;
}

int TControl::Left() const {
  return widget_->x();
}
int TControl::Top() const {
  return widget_->y();
}
int TControl::Width() const {
  return widget_->width();
}
int TControl::Height() const {
  return widget_->height();
}

void TControl::SetVisible(bool visible) {
  // Without a parent the wish is only remembered, since showing the widget then would open it as a
  // window.
  visible_ = visible;
  if (parent_) widget_->setVisible(visible);
  text_changed();
}

// Qt reports the effective state: a control inside a disabled container answers false even after
// SetEnabled(true).
bool TControl::Enabled() const {
  return widget_->isEnabled();
}
void TControl::SetEnabled(bool enabled) {
  widget_->setEnabled(enabled);
}

void TControl::SetHint(const AnsiString& hint) {
  hint_ = hint;
  widget_->setToolTip(to_qt(hint));
}

void TControl::SetFontName(const AnsiString& name) {
  QFont font = widget_->font();
  font.setFamily(to_qt(name));
  // The fixed-pitch faces of the other platform are rarely installed here;
  // the hint makes the fallback a fixed-pitch face too.
  static const char* const fixed_pitch[] = {"Courier New", "Courier", "Lucida Console", "Consolas", "Fixedsys"};
  // The names are compared exactly, case included. The family asked for stays in the font, and the
  // hint matters only when Qt has to substitute another one.
  for (const char* face : fixed_pitch)
    if (name == face) font.setStyleHint(QFont::TypeWriter);
  widget_->setFont(font);
}

void TControl::SetFontHeight(int pixels) {
  QFont font = widget_->font();
  font.setPixelSize(pixels);
  widget_->setFont(font);
}

void TControl::Update() {
  vcl::paint_now(widget_);
}
void TControl::Repaint() {
  vcl::paint_now(widget_);
}

// ---- TWinControl ----

QWidget* TWinControl::client() const {
  return widget();
}

// Children that outlive their container keep their widgets, which the
// container's widget would otherwise take with it.
TWinControl::~TWinControl() {
  // The links are cut directly rather than by SetParent, which would erase from children_ while
  // this loop walks it. A child left in place would have its widget deleted by Qt and then again
  // by its own destructor, and its parent_ would point at a dead container.
  for (TControl* child : children_) {
    child->widget_->setParent(nullptr);
    child->parent_ = nullptr;
  }
}

void TWinControl::Realign() {
  for (TControl* child : children_) child->Align();
}

vcl::Extent TWinControl::design_client() const {
  return {design_bounds().width, design_bounds().height};
}

// ---- TButton ----

namespace {
// Return and Enter press a focused button, as Space does, in every window.
class ButtonWidget : public QPushButton {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Enter on the keypad carries KeypadModifier, so that one is masked out before testing for no
    // modifiers; Ctrl+Return and the like go on to Qt. Repeats from a held key are swallowed
    // without a click, so holding Return presses the button once.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (!event->isAutoRepeat()) click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};
}  // namespace

TButton::TButton(TComponent* owner) : TControl(owner, new ButtonWidget) {
  // Mouse, keyboard and click() all arrive here through the one signal. The lambda holds a bare
  // this, which is valid because the widget, and the connection with it, is deleted by the
  // control.
  QObject::connect(static_cast<QPushButton*>(widget()), &QPushButton::clicked, [this] { Click(); });
}

void TButton::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  static_cast<QPushButton*>(widget())->setText(to_qt(caption));
}

vcl::Extent TButton::text_extent() const {
  if (caption_.empty()) return {};
  auto* button = static_cast<QPushButton*>(widget());
  // TextShowMnemonic measures the caption as drawn, so the '&' that marks a shortcut letter takes
  // no width.
  const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
  // The style's frame and margins around the text; the option carries no text
  // so that the style leaves out the least width it gives a captioned button.
  QStyleOptionButton option;
  option.initFrom(button);
  const QSize size = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button);
  return {size.width(), size.height()};
}

void TButton::Click() {
  // The program may call Click directly, without Qt's own check, so a disabled button is refused
  // here too.
  if (!Enabled()) return;
  vcl::guarded([this] {
    if (OnClick) OnClick(this);
  });
}

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TControl(owner, new QLabel) {
  // Plain text keeps a caption that contains '<' or '&' from being taken for markup.
  static_cast<QLabel*>(widget())->setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  auto* label = static_cast<QLabel*>(widget());
  label->setText(to_qt(caption));
  // The widget is fitted to the text before text_changed is told; design_ is not touched here.
  if (auto_size_) label->adjustSize();
  text_changed();
}

vcl::Extent TLabel::text_extent() const {
  if (caption_.empty()) return {};
  const QSize hint = widget()->sizeHint();
  return {hint.width(), hint.height()};
}

void TLabel::SetAlignment(TAlignment alignment) {
  const Qt::Alignment horizontal = alignment == taCenter         ? Qt::AlignHCenter
                                   : alignment == taRightJustify ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
  static_cast<QLabel*>(widget())->setAlignment(horizontal | Qt::AlignTop);
}

void TLabel::SetAutoSize(bool auto_size) {
  auto_size_ = auto_size;
  place();
}

// ---- TEdit ----

namespace {
// The width an edit needs to show the text whole, unscrolled: its frame and
// text margins, Qt's two pixels on each side of the text, and the cursor's
// pixel after it.
int line_need(const QLineEdit* line, const QString& text) {
  // Everything but the text is found by subtraction. If the edit is 100 wide, its contents 96 and
  // the margins zero, around is 4 + 5 = 9, and a text advancing 40.2 pixels needs 41 + 9 = 50. The
  // advance is rounded up, since a lost fraction would make the edit scroll.
  QStyleOptionFrame option;
  option.initFrom(line);
  option.rect = line->rect();
  option.lineWidth = line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line) : 0;
  const QRect contents = line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line);
  const QMargins margins = line->textMargins();
  const int around = line->width() - contents.width() + margins.left() + margins.right() + 2 * 2 + 1;
  return static_cast<int>(std::ceil(QFontMetricsF(line->font()).horizontalAdvance(text))) + around;
}
}  // namespace

TEdit::TEdit(TComponent* owner) : TControl(owner, new QLineEdit) {
  // textChanged is also sent when the program sets the text, so SetText leads to OnChange whenever
  // the text really changes. TComboBox differs: it listens to textEdited, which only the user's
  // typing sends.
  QObject::connect(static_cast<QLineEdit*>(widget()), &QLineEdit::textChanged, [this] {
    vcl::guarded([this] {
      if (OnChange) OnChange(this);
    });
  });
}

AnsiString TEdit::Text() const {
  return from_qt(static_cast<QLineEdit*>(widget())->text());
}
void TEdit::SetText(const AnsiString& text) {
  static_cast<QLineEdit*>(widget())->setText(to_qt(text));
}

vcl::Extent TEdit::text_extent() const {
  const auto* line = static_cast<const QLineEdit*>(widget());
  // displayText is what stands on the screen: mask characters in place of a password, and literals
  // and blanks under an input mask.
  return {line_need(line, line->displayText()), line->minimumSizeHint().height()};
}

void TEdit::SetMaxLength(int length) {
  static_cast<QLineEdit*>(widget())->setMaxLength(length > 0 ? length : 32767);
}

// Qt draws its own mask character; what matters is that the text is not shown.
void TEdit::SetPasswordChar(char c) {
  static_cast<QLineEdit*>(widget())->setEchoMode(c == '\0' ? QLineEdit::Normal : QLineEdit::Password);
}

// ---- TMaskEdit ----

TMaskEdit::TMaskEdit(TComponent* owner) : TEdit(owner) {}

// Turns the mask into Qt's notation and into places_, which has one entry for each position shown:
// the literal itself, or '\0' where the user types. Text and SetText depend on the two staying in
// step. For "00:00;0;_" the Qt mask is "99:99;_", places_ holds two zeros, ':' and two zeros,
// save_literals_ is false and blank_ is '_'. These fields are reset first, so nothing of an
// earlier mask remains.
void TMaskEdit::SetEditMask(const AnsiString& mask) {
  edit_mask_ = mask;
  places_.clear();
  save_literals_ = true;
  blank_ = ' ';

  // The mask itself runs to the first ';' that no '\' escapes.
  std::size_t end = 0;
  for (; end < mask.size() && mask[end] != ';'; ++end)
    if (mask[end] == '\\') ++end;
  // A '\' as the very last character makes the loop step one past the end, so the index is brought
  // back to the size.
  end = std::min(end, mask.size());
  if (end < mask.size()) {
    const AnsiString rest = mask.substr(end + 1);
    const std::size_t split = rest.find(';');
    // With no second ';' the whole rest is the save field. Only "0" drops the literals from Text;
    // an empty or any other field keeps them. A missing third field leaves the blank a space.
    const AnsiString save = rest.substr(0, split);
    save_literals_ = save != "0";
    if (split != AnsiString::npos && split + 1 < rest.size()) blank_ = rest[split + 1];
  }

  QString qt_mask;
  auto literal = [&](char c) {
    // The character is recorded without the '\' that Qt may need, because the escape takes no
    // position in the edit.
    places_ += c;
    // Qt's mask characters need a '\' to stand for themselves.
    if (std::string_view("AaNnXx90Dd#HhBb><!;[]{}\\").find(c) != std::string_view::npos) qt_mask += '\\';
    qt_mask += to_qt(std::string_view(&c, 1));
  };
  for (std::size_t i = 0; i < end; ++i) {
    const char c = mask[i];
    char qt_place = 0;
    switch (c) {
      case '!':  // blanks of optional places lead rather than trail: places keep their positions here
        continue;
      // Case switches act on the characters after them and fill no position, so nothing is added
      // to places_.
      case '>':
      case '<':
        qt_mask += c;
        continue;
      case '\\':
        // An escaped character is a literal even if it is a mask letter, and the index moves past
        // it so it is not read again. A '\' with nothing after it is dropped.
        if (i + 1 < end) literal(mask[++i]);
        continue;
      // The two notations use 0 and 9 the opposite way round, so copying them unchanged would make
      // required digits optional.
      case '0':
        qt_place = '9';
        break;  // a digit that must be there
      case '9':
        qt_place = '0';
        break;  // a digit that may be left out
      case '#':
        qt_place = '#';
        break;
      // In the letter codes, capitals are required and small letters optional on both sides, but
      // the letters differ: L is Qt's A, A is Qt's N and C is Qt's X.
      case 'L':
        qt_place = 'A';
        break;
      case 'l':
        qt_place = 'a';
        break;
      case 'A':
        qt_place = 'N';
        break;
      case 'a':
        qt_place = 'n';
        break;
      case 'C':
        qt_place = 'X';
        break;
      case 'c':
        qt_place = 'x';
        break;
      case '/':
        // The separator is taken at this moment; a later change of DateSeparator does not reach a
        // mask already set.
        literal(DateSeparator);
        continue;
      case ':':
        literal(':');
        continue;
      case '_':
        literal(' ');
        continue;
      default:
        literal(c);
        continue;
    }
    places_ += '\0';
    qt_mask += qt_place;
  }
  qt_mask += ';';
  qt_mask += to_qt(std::string_view(&blank_, 1));
  // A mask that yields no position at all removes Qt's mask, and with places_ empty Text and
  // SetText act as in a plain edit.
  static_cast<QLineEdit*>(widget())->setInputMask(places_.empty() ? QString() : qt_mask);
}

AnsiString TMaskEdit::Text() const {
  if (places_.empty()) return TEdit::Text();
  // Qt's text() leaves out unfilled places, which would shift the characters after them;
  // displayText keeps each one at its position. With "12:__" shown, the result is "12" and two
  // spaces, or "12:" and two spaces when literals are saved.
  const AnsiString shown = from_qt(static_cast<QLineEdit*>(widget())->displayText());
  AnsiString text;
  for (std::size_t i = 0; i < places_.size(); ++i) {
    if (places_[i] != '\0') {
      if (save_literals_) text += places_[i];
      continue;
    }
    const char c = i < shown.size() ? shown[i] : blank_;
    text += c == blank_ ? ' ' : c;
  }
  return text;
}

void TMaskEdit::SetText(const AnsiString& text) {
  if (places_.empty()) return TEdit::SetText(text);
  // Lay the text over the places; literals given with it are stepped over.
  AnsiString shown;
  std::size_t from = 0;
  for (std::size_t i = 0; i < places_.size(); ++i) {
    if (places_[i] != '\0') {
      shown += places_[i];
      // The character given at a literal's position is skipped without being compared. With
      // literals saved "12:34" fills the mask, without them "1234" does, and both show the same. A
      // text that ends early leaves the remaining places blank, so "12" shows as "12:__".
      if (save_literals_ && from < text.size()) ++from;
      continue;
    }
    const char c = from < text.size() ? text[from++] : ' ';
    shown += c == ' ' ? blank_ : c;
  }
  static_cast<QLineEdit*>(widget())->setText(to_qt(shown));
}

// ---- TComboBox ----

namespace vcl {
// Passes changes of the item list on to the box. A hook must be called when the list already holds
// the change, since item_inserted and item_changed read the text back by its index.
class ComboItems : public TStrings {
 public:
  explicit ComboItems(TComboBox* box) : box_(box) {}

 protected:
  void inserted(int index) override { box_->item_inserted(index); }
  void deleted(int index) override { box_->item_deleted(index); }
  void changed(int index) override { box_->item_changed(index); }
  void cleared() override { box_->items_cleared(); }

 private:
  TComboBox* box_;
};
}  // namespace vcl

// Either combo is set, or edit and list are both set. These are plain pointers: the widgets belong
// to the control's widget and go with it.
class TComboBox::Parts {
 public:
  QComboBox* combo = nullptr;  // the drop-down styles
  QLineEdit* edit = nullptr;   // the simple style: an edit above a list
  QListWidget* list = nullptr;

  // Null for csDropDownList, as Qt gives an uneditable combo box no line edit; code that serves
  // all styles has to test for it.
  QLineEdit* line() const { return combo ? combo->lineEdit() : edit; }
};

namespace {
QWidget* combo_widget(TComboBoxStyle style) {
  if (style != csSimple) {
    auto* combo = new QComboBox;
    combo->setEditable(style == csDropDown);
    // Otherwise Return in the edit would add the typed text to Qt's list alone, and its indexes
    // would no longer match items_.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(8);
    return combo;
  }
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new QLineEdit);
  layout->addWidget(new QListWidget, 1);
  return box;
}
}  // namespace

TComboBox::TComboBox(TComponent* owner, TComboBoxStyle style)
    : TControl(owner, combo_widget(style)),
      style_(style),
      items_(std::make_unique<vcl::ComboItems>(this)),
      parts_(std::make_unique<Parts>()) {
  if (style != csSimple) {
    parts_->combo = static_cast<QComboBox*>(widget());
    // activated is sent only for a choice by the user, also when the same item is chosen again.
    QObject::connect(parts_->combo, &QComboBox::activated, [this](int index) { picked(index); });
  } else {
    parts_->edit = widget()->findChild<QLineEdit*>();
    parts_->list = widget()->findChild<QListWidget*>();
    // Unlike activated, this signal also follows changes made by the program, which is why
    // setCurrentRow is called under a signal blocker elsewhere. Row -1 means no selection and is
    // not a pick.
    QObject::connect(parts_->list, &QListWidget::currentRowChanged, [this](int row) {
      if (row >= 0) picked(row);
    });
  }
  if (QLineEdit* line = parts_->line()) QObject::connect(line, &QLineEdit::textEdited, [this] { typed(); });
}

// Defined here because the unique_ptr needs the complete Parts to destroy it.
TComboBox::~TComboBox() = default;

TStrings& TComboBox::Items() {
  return *items_;
}

void TComboBox::SetItemIndex(int index) {
  // An index outside the list means no selection: with three items, 3 and -5 both become -1. The
  // edit is then emptied, and OnChange is not called.
  item_index_ = index >= 0 && index < items_->Count() ? index : -1;
  show_index();
  if (parts_->line()) set_line_text(item_index_ >= 0 ? items_->Strings(item_index_) : AnsiString());
}

AnsiString TComboBox::Text() const {
  if (style_ == csDropDownList) return item_index_ >= 0 ? items_->Strings(item_index_) : AnsiString();
  return from_qt(parts_->line()->text());
}

std::string TComboBox::PathText() const {
  // The edit's text is taken straight from Qt, since the detour through AnsiString could lose
  // characters its code page lacks. encodeName then gives the bytes the file system expects.
  const QString text = style_ == csDropDownList ? to_qt(Text()) : parts_->line()->text();
  return QFile::encodeName(text).toStdString();
}

void TComboBox::SetText(const AnsiString& text) {
  if (style_ == csDropDownList) return SetItemIndex(items_->IndexOf(text));
  // show_index puts the old edit text back, so the new text has to be written after it. A text
  // that matches no item is still shown, with index -1. prompt_ remembers what the program set, so
  // the simple style's extent does not follow the user's typing.
  item_index_ = items_->IndexOf(text);
  show_index();
  set_line_text(text);
  prompt_ = text;
  text_changed();
}

vcl::Extent TComboBox::text_extent() const {
  if (style_ == csSimple) return {prompt_.empty() ? 0 : line_need(parts_->edit, to_qt(prompt_)), 0};
  const QComboBox* combo = parts_->combo;
  const QLineEdit* line = combo->lineEdit();
  // The arrow and the frame beside the field where the text stands.
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.frame = combo->hasFrame();
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  // A box 120 wide with a field of 96 has 24 around it. An uneditable box whose widest item
  // advances 50.3 pixels then needs 24 + 51 + 2 = 77. Items are measured only up to max_shown_
  // characters, so one very long item cannot widen the box without end.
  const int around = combo->width() - field.width();
  // The style keeps a pixel free on each side of an uneditable box's text.
  const QFontMetricsF metrics(combo->font());
  auto need = [&](const AnsiString& text) {
    const QString shown = to_qt(text.substr(0, max_shown_));
    return around + (line ? line_need(line, shown) : static_cast<int>(std::ceil(metrics.horizontalAdvance(shown))) + 2);
  };
  int width = line && !line->text().isEmpty() ? need(from_qt(line->text())) : 0;
  for (const AnsiString& item : items_->lines()) width = std::max(width, need(item));
  return {width, combo->minimumSizeHint().height()};
}

void TComboBox::SetMaxLength(int length) {
  max_length_ = length > 0 ? length : 0;
  fit_limit();
}

// Qt's limit also cuts what the program sets, so it is kept at least as long as
// the text the edit holds: typing cannot lengthen a longer text, only shorten it.
void TComboBox::fit_limit() {
  QLineEdit* line = parts_->line();
  if (!line) return;
  // With a limit of 10 and 14 characters set by the program the limit becomes 14. When the user
  // deletes three, typed calls this again and it falls to 11, and so on until 10 holds.
  const int limit = max_length_ > 0 ? max_length_ : 32767;
  line->setMaxLength(std::max(limit, static_cast<int>(line->text().size())));
}

void TComboBox::set_line_text(const AnsiString& text) {
  QLineEdit* line = parts_->line();
  const QSignalBlocker block(line);
  const QString shown = to_qt(text);
  // The limit is raised before the text is set, because Qt would cut a longer text to the old
  // limit.
  line->setMaxLength(std::max(max_length_ > 0 ? max_length_ : 32767, static_cast<int>(shown.size())));
  line->setText(shown);
}

// The widget's own selection follows item_index_; the edit text never follows
// changes of the items, as the user's typing must survive them.
void TComboBox::show_index() {
  // Choosing an index in an editable combo box makes Qt write that item into the edit, so the text
  // is saved first and put back. It is written only if it differs, since setText would move the
  // user's cursor to the end.
  QLineEdit* line = parts_->line();
  const QString text = line ? line->text() : QString();
  if (parts_->combo) {
    const QSignalBlocker block(parts_->combo);
    parts_->combo->setCurrentIndex(item_index_);
  } else {
    const QSignalBlocker block(parts_->list);
    parts_->list->setCurrentRow(item_index_);
  }
  if (line && line->text() != text) {
    const QSignalBlocker block(line);
    line->setText(text);
  }
}

namespace {
// Changes a combo box's list quietly: a drop-down box would pick its first item
// by itself and send change signals, while the edit must keep its text.
template <typename Parts, typename Change>
void change_list_quietly(Parts& parts, Change change) {
  QLineEdit* line = parts.line();
  // A blocker accepts a null pointer, so the parts a style lacks need no test. The text is
  // restored while the blockers still stand, so no change signal escapes.
  const QSignalBlocker block_line(line);
  const QString text = line ? line->text() : QString();
  const QSignalBlocker block_combo(parts.combo);
  const QSignalBlocker block_list(parts.list);
  change();
  if (line) line->setText(text);
}
}  // namespace

void TComboBox::item_inserted(int index) {
  change_list_quietly(*parts_, [&] {
    const QString item = to_qt(items_->Strings(index));
    if (parts_->combo)
      parts_->combo->insertItem(index, item);
    else
      parts_->list->insertItem(index, item);
  });
  // An item put in at or before the selected one pushes it down: with 2 selected, inserting at 1
  // gives 3, inserting at 3 leaves 2, and -1 stays -1. Only then can show_index undo the selection
  // Qt may have made by itself.
  if (item_index_ >= index) ++item_index_;
  show_index();
  if (style_ != csSimple) text_changed();  // a drop-down box shows each item whole
}

void TComboBox::item_deleted(int index) {
  // takeItem hands the list item over to the caller, so it must be deleted here, while removeItem
  // frees its own.
  change_list_quietly(*parts_, [&] {
    if (parts_->combo)
      parts_->combo->removeItem(index);
    else
      delete parts_->list->takeItem(index);
  });
  // Removing the selected item leaves no selection; removing one before it moves the index down,
  // so 4 becomes 3 when item 1 goes.
  if (item_index_ == index)
    item_index_ = -1;
  else if (item_index_ > index)
    --item_index_;
  show_index();
}

void TComboBox::item_changed(int index) {
  const QString text = to_qt(items_->Strings(index));
  if (parts_->combo) {
    const QSignalBlocker block(parts_->combo);
    parts_->combo->setItemText(index, text);
    // A new text can change the width of a drop-down box; the simple style does not measure its
    // items, so it has nothing to report.
    text_changed();
  } else {
    parts_->list->item(index)->setText(text);
  }
}

void TComboBox::items_cleared() {
  change_list_quietly(*parts_, [&] {
    if (parts_->combo)
      parts_->combo->clear();
    else
      parts_->list->clear();
  });
  item_index_ = -1;
}

void TComboBox::picked(int index) {
  // Index and text are both in place before OnChange, so the handler reads the new choice. Qt has
  // already filled a drop-down's edit; in the simple style the edit is a separate widget and is
  // filled here.
  item_index_ = index;
  if (parts_->edit) set_line_text(items_->Strings(index));
  vcl::guarded([this] {
    if (OnChange) OnChange(this);
  });
}

void TComboBox::typed() {
  fit_limit();
  text_changed();
  // Typed text is not a choice, even when it equals an item, so the index is cleared before
  // OnChange and the simple style's list loses its highlight. The blocker keeps that from being
  // reported as a row change.
  item_index_ = -1;
  if (parts_->list) {
    const QSignalBlocker block(parts_->list);
    parts_->list->setCurrentRow(-1);
  }
  vcl::guarded([this] {
    if (OnChange) OnChange(this);
  });
}

// ---- TCheckBox, TRadioButton, TGroupBox ----

TButtonControl::TButtonControl(TComponent* owner, QWidget* button) : TControl(owner, button) {}

void TButtonControl::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  static_cast<QAbstractButton*>(widget())->setText(to_qt(caption));
  text_changed();
}

vcl::Extent TButtonControl::text_extent() const {
  if (caption_.empty()) return {};
  const QSize hint = widget()->sizeHint();  // the check mark, the gap and the text
  return {hint.width(), hint.height()};
}

bool TButtonControl::Checked() const {
  return static_cast<QAbstractButton*>(widget())->isChecked();
}
void TButtonControl::SetChecked(bool checked) {
  static_cast<QAbstractButton*>(widget())->setChecked(checked);
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner, new QCheckBox) {}

// Qt makes radio buttons exclusive among those with the same parent widget, so the container they
// are put in decides the group.
TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner, new QRadioButton) {}

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, new QGroupBox) {}

void TGroupBox::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  static_cast<QGroupBox*>(widget())->setTitle(to_qt(caption));
  text_changed();
}

vcl::Extent TGroupBox::text_extent() const {
  if (caption_.empty()) return {};
  return {widget()->minimumSizeHint().width(), 0};  // the title with the frame's margins
}

// ---- TShape ----

namespace vcl {
class ShapeWidget : public QWidget {
 public:
  const TShape* shape = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    // The pointer is empty until the TShape constructor's body sets it, after the widget has been
    // made.
    if (!shape) return;
    const TShape* shape_ = shape;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TColor c = shape_->brush_color_;
    // The red part is the lowest byte of a TColor: 0x00FFFF gives red 255, green 255 and blue 0,
    // which is yellow.
    painter.setBrush(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    painter.setPen(Qt::black);
    // The half-pixel inset keeps the one-pixel outline inside the widget: at width 20 its middle
    // runs from 0.5 to 19.5, and the line covers 0 to 20.
    QRectF area(0.5, 0.5, width() - 1.0, height() - 1.0);
    const TShapeType kind = shape_->shape_;
    if (kind == stSquare || kind == stRoundSquare || kind == stCircle) {
      const double side = std::min(area.width(), area.height());
      // The equal-sided kinds take the shorter side and are centred: in a 40 by 20 widget the area
      // is 39 by 19, so the side is 19 and the corner lies at 10.5, 0.5.
      area = QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    }
    switch (kind) {
      case stRoundRect:
      case stRoundSquare:
        painter.drawRoundedRect(area, area.width() / 8, area.height() / 8);
        break;
      case stEllipse:
      case stCircle:
        painter.drawEllipse(area);
        break;
      default:
        painter.drawRect(area);
    }
  }
};
}  // namespace vcl

TShape::TShape(TComponent* owner) : TControl(owner, new vcl::ShapeWidget) {
  static_cast<vcl::ShapeWidget*>(widget())->shape = this;
}

void TShape::SetShape(TShapeType shape) {
  shape_ = shape;
  // update only queues a paint, so several property changes in a row can end in one drawing.
  widget()->update();
}

void TShape::SetBrushColor(TColor color) {
  brush_color_ = color;
  widget()->update();
}

// ---- TStatusBar ----

TStatusBar::TStatusBar(TComponent* owner) : TControl(owner, new QStatusBar) {
  auto* bar = static_cast<QStatusBar*>(widget());
  bar->setSizeGripEnabled(false);
  auto* text = new QLabel;
  text->setTextFormat(Qt::PlainText);
  // The bar takes ownership of the label, and SetSimpleText finds it again by its type; a second
  // label in the bar would make that search ambiguous.
  bar->addWidget(text, 1);
  SetAlignBottom();
  SetBounds(0, 0, 0, 19);
}

void TStatusBar::SetSimpleText(const AnsiString& text) {
  simple_text_ = text;
  widget()->findChild<QLabel*>()->setText(to_qt(text));
  text_changed();
}

vcl::Extent TStatusBar::text_extent() const {
  if (simple_text_.empty()) return {};
  // The text with the bar's margins, once the bar has laid out its text anew.
  widget()->layout()->activate();
  const QSize hint = widget()->minimumSizeHint();
  return {hint.width(), hint.height()};
}
