// The component layer on Qt's offscreen platform: texts cross in Windows-1251,
// forms activate only when shown, modal things answer from a script.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <filesystem>
#include <string>

#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/modal.h"
#include "platform/vcl/qt_text.h"
#include "typing.h"
#include "widgets.h"

namespace {

using test_support::type;

class Vcl : public ::testing::Test {
 protected:
  void SetUp() override { Application->Initialize(); }
  void TearDown() override {
    delete form;
    EXPECT_EQ(test_support::widget_count(), widgets_before) << "widgets left after the form was destroyed";
  }
  const int widgets_before = test_support::widget_count();
  TForm* form = new TForm(Application);
};

TEST_F(Vcl, TextsCrossIntoQtAsUnicodeAndComeBackAsTheSameBytes) {
  auto* edit = new TEdit(form);
  AnsiString all;
  // Starts at 1, so the zero byte is left out, but takes in 0x98, which has no character in
  // Windows-1251 and must still come back unchanged.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  edit->SetText(all);
  EXPECT_EQ(edit->Text(), all);
  edit->SetText("Каса"_a);
  EXPECT_EQ(static_cast<QLineEdit*>(edit->widget())->text(), QString::fromUtf8("Каса"));

  form->SetCaption("Соединение с РРО"_a);
  EXPECT_EQ(form->widget()->windowTitle(), QString::fromUtf8("Соединение с РРО"));
}

TEST_F(Vcl, ControlsSitInTheClientAreaOfTheirParent) {
  form->SetClientSize(541, 280);
  auto* menu = new TMainMenu(form);
  auto* item = new TMenuItem(form, menu);
  item->SetCaption("О программе..."_a);
  auto* group = new TGroupBox(form);
  group->SetBounds(8, 8, 200, 100);
  auto* button = new TButton(form);
  button->SetParent(group);
  button->SetBounds(10, 20, 80, 25);
  auto* status = new TStatusBar(form);
  form->Show();
  EXPECT_EQ(form->ClientWidth(), 541);
  // The menu bar takes its height from outside the client area: with a menu on the form the client
  // height is still the 280 that was asked for.
  EXPECT_EQ(form->ClientHeight(), 280);
  EXPECT_EQ(button->widget()->parentWidget(), group->widget());
  // Positions count from the parent, here the group box, so the group's own offset of 8 is not
  // added.
  EXPECT_EQ(button->Left(), 10);
  // The status bar runs along the bottom of the client area, under the menu bar.
  EXPECT_EQ(status->Top() + status->Height(), 280);
  EXPECT_EQ(status->Width(), 541);
  EXPECT_TRUE(button->Visible());
  form->Hide();
  EXPECT_TRUE(button->Visible()) << "a control keeps its own flag on a hidden form";
}

// A control's text fits where the style draws it.
bool fits(const QAbstractButton* button) {
  return button->sizeHint().width() <= button->width();
}

TEST_F(Vcl, AFormScalesItsLayoutUntilEveryTextFitsAndNeverShrinksIt) {
  form->SetClientSize(300, 120);
  auto* check = new TCheckBox(form);
  check->SetBounds(10, 10, 200, 20);
  auto* right = new TButton(form);
  right->SetBounds(220, 10, 70, 25);
  right->SetCaption("OK");
  // Designed 20 wide, the label may grow to 140 - 10 = 130 before it meets the edit in the same
  // row.
  auto* label = new TLabel(form);  // sizes itself: takes the room up to its neighbour
  label->SetBounds(10, 40, 20, 16);
  label->SetCaption("Тип документа"_a);
  auto* neighbour = new TEdit(form);
  neighbour->SetBounds(140, 40, 80, 24);
  auto* status = new TStatusBar(form);
  auto* hidden = new TGroupBox(form);  // hidden controls are laid out too, for when they show
  hidden->SetBounds(10, 70, 200, 40);
  hidden->SetVisible(false);
  auto* inside = new TButton(form);
  inside->SetParent(hidden);
  inside->SetBounds(100, 10, 90, 25);
  check->SetCaption("Использовать шапку из файла конфигурации"_a);
  form->Show();

  EXPECT_TRUE(fits(static_cast<QAbstractButton*>(check->widget())));
  // The factor depends on the font and style of the machine, so it is measured from the resulting
  // width and not written down as a number. The positions below are checked against it with one
  // pixel of tolerance for rounding.
  const double scale = form->ClientWidth() / 300.0;
  EXPECT_GT(scale, 1.0);
  EXPECT_EQ(form->ClientHeight(), 120) << "the texts are no taller than designed";
  // Edges scale: the button starts where the design puts it, scaled, right of the check box.
  EXPECT_NEAR(right->Left(), 220 * scale, 1);
  EXPECT_LE(check->Left() + check->Width(), right->Left());
  EXPECT_EQ(label->Width(), label->widget()->sizeHint().width());
  EXPECT_LE(label->Left() + label->Width(), neighbour->Left());
  EXPECT_EQ(status->Width(), form->ClientWidth());
  // The group box is still hidden here, so its child shows that scaling reaches nested and
  // invisible controls as well.
  EXPECT_NEAR(inside->Left(), 100 * scale, 1);

  // A text set later grows the shown form too; a shorter one leaves it as it is.
  const int before = form->ClientWidth();
  status->SetSimpleText("Подключения нет. Проверьте выбранную скорость обмена и сетевой номер аппарата"_a);
  EXPECT_GT(form->ClientWidth(), before);
  EXPECT_LE(status->widget()->findChild<QLabel*>()->sizeHint().width(), status->Width());
  const int grown = form->ClientWidth();
  status->SetSimpleText("");
  check->SetCaption("x");
  // Both texts are now shorter than before, yet the width stays at what the long status text
  // needed: the layout grows but does not go back.
  EXPECT_EQ(form->ClientWidth(), grown);
}

TEST_F(Vcl, AFormWhoseTextsFitKeepsItsDesign) {
  form->SetClientSize(541, 280);
  auto* button = new TButton(form);
  button->SetBounds(441, 209, 92, 27);
  button->SetCaption("Закрыть"_a);
  auto* label = new TLabel(form);
  label->SetBounds(10, 28, 150, 16);
  // The label starts at 10 and nothing else sits in its row; the button is much lower, at 209. It
  // can outgrow its 150 without forcing the form to scale.
  label->SetCaption("Последовательный порт:"_a);  // wider than designed, with room to its right
  form->Show();
  EXPECT_EQ(form->ClientWidth(), 541);
  EXPECT_EQ(button->Left(), 441);
  EXPECT_EQ(button->Width(), 92);
}

// An edit shows its text whole, unscrolled: it draws the same with the cursor
// after the text as with the cursor before it.
bool unscrolled(QLineEdit* line) {
  line->clearFocus();
  line->setCursorPosition(line->text().size());
  const QImage at_end = line->grab().toImage();
  line->setCursorPosition(0);
  return line->grab().toImage() == at_end;
}

TEST_F(Vcl, TextsTallerThanDesignedGrowTheFormDown) {
  form->SetClientSize(300, 100);
  auto* label = new TLabel(form);
  label->SetBounds(10, 10, 100, 16);
  label->SetFontHeight(30);
  label->SetCaption("Каса"_a);
  auto* edit = new TEdit(form);
  edit->SetBounds(10, 40, 100, 24);
  edit->SetFontHeight(30);
  auto* button = new TButton(form);
  button->SetBounds(120, 40, 80, 25);
  button->SetCaption("OK");
  form->Show();
  EXPECT_GT(form->ClientHeight(), 100);
  EXPECT_GE(label->Height(), label->widget()->sizeHint().height());
  EXPECT_GE(edit->Height(), edit->widget()->minimumSizeHint().height()) << "the edit's text is cut down";
  EXPECT_LE(label->Top() + label->Height(), edit->Top()) << "the rows keep apart";
  EXPECT_EQ(button->Top(), edit->Top());
}

// The offscreen screen is 800 x 800 and frames no window.
TEST_F(Vcl, AFormWiderThanItsScreenTakesTheRoomFromItsListBoxesAndEditsFirst) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(800, 800));
  form->SetClientSize(1000, 300);
  auto* list = new TListBox(form);
  list->SetBounds(8, 8, 592, 284);
  auto* edit = new TEdit(form);
  edit->SetBounds(608, 8, 200, 24);
  edit->SetText("123456789012345678901234");  // wider than half the edit
  auto* button = new TButton(form);
  button->SetBounds(816, 8, 176, 25);
  button->SetCaption("Получить"_a);
  form->Show();
  EXPECT_EQ(form->ClientWidth(), 800);
  // The design's 1000 give up 200: the list box and the edit's room beyond its
  // text give them, the button and the gaps keep theirs.
  EXPECT_EQ(button->Width(), 176);
  EXPECT_EQ(button->Left() + button->Width(), 800 - 8);
  EXPECT_EQ(list->Left(), 8);
  EXPECT_EQ(edit->Left() - (list->Left() + list->Width()), 8);
  EXPECT_LT(list->Width(), 592);
  EXPECT_LT(edit->Width(), 200);
  EXPECT_TRUE(unscrolled(static_cast<QLineEdit*>(edit->widget()))) << "the edit keeps its text";

  // Taller than the screen: the list box gives up the room down.
  form->SetClientSize(1000, 1000);
  list->SetBounds(8, 8, 592, 984);
  EXPECT_EQ(form->ClientHeight(), 800);
  EXPECT_EQ(list->Top() + list->Height(), 800 - 8);
  EXPECT_EQ(button->Height(), 25);
}

TEST_F(Vcl, AFormThatCannotFitItsScreenKeepsItsTextsWholeWithItsTopLeftOnTheScreen) {
  form->SetClientSize(300, 100);
  form->SetPosition(poScreenCenter);
  auto* list = new TListBox(form);
  list->SetBounds(8, 8, 100, 84);
  auto* label = new TLabel(form);
  label->SetAutoSize(false);
  label->SetBounds(116, 8, 176, 16);
  label->SetCaption(AnsiString(200, 'W'));
  form->Show();
  const int need = label->widget()->sizeHint().width();
  ASSERT_GT(need + 116, 800);
  EXPECT_GE(label->Width(), need);
  EXPECT_GT(form->ClientWidth(), 800);
  EXPECT_GE(list->Width(), 50) << "no stretch gives up more than half its room";
  EXPECT_EQ(form->widget()->pos(), QPoint(0, 350)) << "from the left edge, centred down";
}

TEST_F(Vcl, ADropDownBoxGrowsForItsTextUpToSixteenCharacters) {
  form->SetClientSize(300, 60);
  auto* box = new TComboBox(form, csDropDown);
  box->SetBounds(8, 8, 86, 24);
  for (int i = 1; i <= 20; ++i) box->Items().Add("COM" + IntToStr(i));
  box->SetItemIndex(0);
  auto* button = new TButton(form);
  button->SetBounds(100, 8, 80, 25);
  form->Show();
  EXPECT_EQ(form->ClientWidth(), 300) << "COM names fit the design";
  QLineEdit* line = static_cast<QComboBox*>(box->widget())->lineEdit();

  box->SetText("/dev/ttyUSB0");  // restored
  EXPECT_TRUE(unscrolled(line));
  EXPECT_LE(box->Left() + box->Width(), button->Left());
  line->clear();
  type(line, "/dev/ttyUSBC3reg");  // typed
  EXPECT_TRUE(unscrolled(line));
  EXPECT_LE(box->Left() + box->Width(), button->Left());
  const int sixteen = box->Width();
  type(line, "tail");
  EXPECT_EQ(box->Width(), sixteen) << "no wider than for 16 characters";
  EXPECT_FALSE(unscrolled(line));

  // A box to choose from shows its items whole where the style draws them, a pixel inside its field.
  auto* list_only = new TComboBox(form, csDropDownList);
  list_only->SetBounds(8, 40, 40, 24);
  list_only->Items().Add("115200");
  list_only->SetItemIndex(0);
  auto* choice = static_cast<QComboBox*>(list_only->widget());
  QStyleOptionComboBox option;
  option.initFrom(choice);
  const QRect field =
      choice->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, choice);
  EXPECT_GE(field.width() - 2, choice->fontMetrics().horizontalAdvance("115200"));
}

TEST_F(Vcl, ASimpleComboShowsItsPromptWholeWithRoomForTheCursor) {
  form->SetClientSize(300, 200);
  auto* box = new TComboBox(form, csSimple);
  box->SetBounds(0, 0, 100, 150);
  box->SetText("Выберите из списка строку для редактирования"_a);
  form->Show();
  EXPECT_TRUE(unscrolled(box->widget()->findChild<QLineEdit*>()));
}

TEST_F(Vcl, AFormActivatesWhenShownNotWhenItComesBack) {
  int activations = 0;
  form->OnActivate = [&](TObject*) { ++activations; };
  form->Show();
  EXPECT_EQ(activations, 1);
  form->Show();  // already shown: brought to front only
  // Lets queued window events arrive before the count is checked, so that a late activation would
  // be noticed.
  Application->ProcessMessages();
  EXPECT_EQ(activations, 1);

  // A message box and a modal form over it hand the focus back without activation.
  vcl::ModalScript script;
  Application->MessageBox("x", "y", MB_OK);
  TForm other(Application);
  other.ShowModal();
  Application->ProcessMessages();
  EXPECT_EQ(activations, 1);

  form->Hide();
  // Showing after a real Hide counts as a new activation, unlike the repeated Show above.
  form->Show();
  EXPECT_EQ(activations, 2);
}

// A form shown while a modal one is up waits behind it: it becomes active,
// once, when the modal form has gone and its loop is over.
TEST_F(Vcl, AFormShownUnderAModalOneActivatesWhenThatOneHasGone) {
  vcl::ModalScript script;
  TForm modal(Application);
  struct Seen {
    bool modal_shown = true;
    bool modal_running = true;
  };
  std::vector<Seen> activations;
  form->OnActivate = [&](TObject*) { activations.push_back({modal.Visible(), modal.Modal()}); };
  script.answer([&](const vcl::ModalRequest&) {
    modal.Close();
    form->Show();
    form->Show();  // again, as a close handler may
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(activations.empty()) << "active under the modal form";
    return 0;
  });
  modal.ShowModal();
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_FALSE(activations[0].modal_shown);
  EXPECT_FALSE(activations[0].modal_running);

  // The modal form hidden while it works (a request): a form shown then is active at once.
  form->Hide();
  script.answer([&](const vcl::ModalRequest&) {
    modal.Hide();
    form->Show();
    EXPECT_EQ(activations.size(), 2u);
    form->Hide();
    return 0;
  });
  modal.ShowModal();
  EXPECT_EQ(activations.size(), 2u) << "a form hidden again before the modal one went";
}

// Boxes and modal forms open over the form shown or activated last.
TEST_F(Vcl, BoxesAndModalFormsBelongToTheWindowThatAsks) {
  form->Show();
  QWidget* box_parent = nullptr;
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    box_parent = box ? box->parentWidget() : nullptr;
    if (auto* message = qobject_cast<QMessageBox*>(box)) message->reject();
  });
  Application->MessageBox("x", "y", MB_OK);
  EXPECT_EQ(box_parent, form->widget());

  vcl::ModalScript script;
  TForm over(Application);
  QWidget* over_parent = nullptr;
  Qt::WindowType over_type = Qt::Widget;
  script.answer([&](const vcl::ModalRequest&) {
    over_parent = over.widget()->parentWidget();
    over_type = over.widget()->windowType();
    return 0;
  });
  over.ShowModal();
  EXPECT_EQ(over_parent, form->widget());
  EXPECT_EQ(over_type, Qt::Dialog);
  EXPECT_EQ(over.widget()->parentWidget(), nullptr) << "its own window again when it has gone";
  EXPECT_EQ(over.widget()->windowType(), Qt::Window);

  form->Hide();
  EXPECT_EQ(vcl::asking_window(), nullptr) << "no form on the screen";
}

// Return and Enter press a focused button, once however long they are held;
// a box answers Return with its first button and Esc as its close box.
TEST_F(Vcl, ReturnAndEnterPressTheFocusedButton) {
  auto* button = new TButton(form);
  int pressed = 0;
  button->OnClick = [&](TObject*) { ++pressed; };
  auto key = [&](int code, Qt::KeyboardModifiers modifiers, bool repeated) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers, QString(), repeated);
    QCoreApplication::sendEvent(button->widget(), &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, QString(), repeated);
    QCoreApplication::sendEvent(button->widget(), &release);
  };
  form->Show();
  key(Qt::Key_Return, Qt::NoModifier, false);
  key(Qt::Key_Enter, Qt::KeypadModifier, false);
  EXPECT_EQ(pressed, 2);
  key(Qt::Key_Return, Qt::NoModifier, true);
  EXPECT_EQ(pressed, 2) << "a held key presses once";

  struct BoxKey {
    unsigned flags;
    int key;
    int answer;
  };
  for (const BoxKey& c :
       {BoxKey{MB_RETRYCANCEL, Qt::Key_Return, IDRETRY}, BoxKey{MB_RETRYCANCEL, Qt::Key_Escape, IDCANCEL},
        BoxKey{MB_YESNO, Qt::Key_Return, IDYES}, BoxKey{MB_YESNO, Qt::Key_Escape, IDNO}}) {
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
      QCoreApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
    });
    EXPECT_EQ(Application->MessageBox("a", "b", c.flags), c.answer) << c.flags << " " << c.key;
  }
}

TEST_F(Vcl, AnExceptionLeavingAHandlerIsShownAndTheApplicationGoesOn) {
  vcl::ModalScript script;
  Application->SetTitle("rontavel");
  auto* button = new TButton(form);
  button->OnClick = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
  // The exception must not come out of Click(); it turns into a message box, which the script
  // records with the application's title as its caption.
  button->Click();
  // An ASSERT, because the next lines index the first entry.
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "'x' is not a valid integer value");
  EXPECT_EQ(script.asked()[0].caption, "rontavel");

  button->SetEnabled(false);
  button->Click();
  EXPECT_EQ(script.asked().size(), 1u) << "a disabled button cannot be pressed";

  // A click through Qt takes the same road.
  button->SetEnabled(true);
  // Here Qt's own signal calls the handler. Qt does not support exceptions passing through its
  // signal and slot calls, so the exception has to be caught before control returns to Qt.
  static_cast<QPushButton*>(button->widget())->click();
  EXPECT_EQ(script.asked().size(), 2u);
}

TEST_F(Vcl, MessageBoxesAnswerFromTheScriptOrAsTheirEscapeKeyWould) {
  vcl::ModalScript script;
  // One answer is queued and the first box uses it up. The boxes after it get the default of their
  // button set: cancel for retry/cancel, no for yes/no, OK for a lone OK.
  script.answer(IDRETRY);
  EXPECT_EQ(Application->MessageBox("Прервать"_a, "Прервать чтение"_a, MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(Application->MessageBox("a", "b", MB_RETRYCANCEL), IDCANCEL);
  EXPECT_EQ(Application->MessageBox("a", "b", MB_YESNO), IDNO);
  EXPECT_EQ(Application->MessageBox("a", "b", MB_OK), IDOK);
  ShowMessage("Файл"_a);
  // Every request is recorded, whether a queued answer or a default settled it: four message boxes
  // and ShowMessage make five. ShowMessage is recorded last, as a plain MB_OK box.
  ASSERT_EQ(script.asked().size(), 5u);
  EXPECT_EQ(script.asked()[0].flags, MB_RETRYCANCEL);
  EXPECT_EQ(script.asked()[0].caption, "Прервать чтение"_a);
  EXPECT_EQ(script.asked()[4].text, "Файл"_a);
  EXPECT_EQ(script.asked()[4].flags, MB_OK);
}

TEST_F(Vcl, CloseAsksTheFormAndHidesIt) {
  int queries = 0;
  bool allow = false;
  // The handler reads allow by reference, so the test can change the form's answer between two
  // attempts without setting a new handler.
  form->OnCloseQuery = [&](TObject*, bool& can_close) {
    ++queries;
    can_close = allow;
  };
  form->Show();
  form->widget()->close();  // the close box
  EXPECT_EQ(queries, 1);
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(form->widget()->isVisible());
  allow = true;
  form->widget()->close();
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->widget()->isVisible());

  // The query still agrees, since allow stays true; it is OnClose that now vetoes the hiding by
  // choosing caNone. The form therefore has to pass both handlers before it disappears.
  form->OnClose = [](TObject*, TCloseAction& action) { action = caNone; };
  form->Show();
  form->Close();
  EXPECT_TRUE(form->Visible());
}

TEST_F(Vcl, AModalFormIsShownWhileTheScriptAnswersAndClosedAfter) {
  vcl::ModalScript script;
  bool shown_while_answering = false;
  bool closed = false;
  form->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  // The callback runs inside ShowModal, the only moment when the form is both visible and modal,
  // so the state is noted here and checked after the call.
  script.answer([&](const vcl::ModalRequest& request) {
    shown_while_answering = request.form == form && form->Visible() && form->Modal();
    form->Close();
    // The callback returns 0, and ShowModal still reports mrCancel below, because the form was
    // closed with Close() while it was modal.
    return 0;
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_TRUE(shown_while_answering);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->Modal());
}

TEST_F(Vcl, ARealModalLoopEndsWithTheModalResultNotWithAHide) {
  auto* work = new TButton(form);
  int worked = 0;
  // A window that hides itself while it works, and shows itself again, stays modal.
  work->OnClick = [&](TObject*) {
    form->Hide();
    Application->ProcessMessages();
    form->Show();
    ++worked;
  };
  auto* done = new TButton(form);
  done->OnClick = [&](TObject*) { form->SetModalResult(mrOk); };
  // No script exists in this test, so ShowModal runs a real event loop and blocks. The clicks have
  // to be queued beforehand; they fire once a loop is running.
  QTimer::singleShot(0, [&] { work->Click(); });
  // This click may already arrive during the ProcessMessages call in the work handler, while the
  // form is hidden. The handler still runs to its end, so worked reaches 1 either way.
  QTimer::singleShot(0, [&] { done->Click(); });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(worked, 1);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->Modal());
}

TEST_F(Vcl, AModalFormThatRefusesToCloseStaysUntilItAgrees) {
  int queries = 0;
  bool shown_after_refusal = false;
  form->OnCloseQuery = [&](TObject*, bool& can_close) {
    // The first query makes queries 1 and refuses; the second makes it 2 and agrees.
    can_close = ++queries == 2;
    if (!can_close)
      QTimer::singleShot(0, [&] {
        // Runs from the event loop after the refused attempt has finished, so it sees the state
        // the refusal left behind. The Close() that follows triggers the second query and ends the
        // loop.
        shown_after_refusal = form->Visible() && form->Modal();
        form->Close();
      });
  };
  QTimer::singleShot(0, [&] { form->widget()->close(); });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(queries, 2);
  EXPECT_TRUE(shown_after_refusal);
}

TEST_F(Vcl, ARealMessageBoxNamesItsButtonsInRussianAndAnswersWithTheirIds) {
  QStringList seen;
  // Queued before the box opens, because MessageBox blocks; the timer then fires within the box's
  // own loop, where the box is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) seen << b->text();
    box->button(QMessageBox::Retry)->click();
  });
  EXPECT_EQ(Application->MessageBox("Повторить"_a, "Нет связи!"_a, MB_RETRYCANCEL), IDRETRY);
  // The order of the buttons depends on the platform's style, so the captions are sorted before
  // they are compared.
  seen.sort();
  EXPECT_EQ(seen, QStringList({QString::fromUtf8("Отмена"), QString::fromUtf8("Повтор")}));
}

struct MaskCase {
  const char* mask;
  const char* text;  // set
  const char* read;  // Text afterwards
};

// Joins the form fixture with a parameter, so each mask case gets a fresh form.
class MaskEdit : public Vcl, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskEdit, KeepsTheLiteralsAndBlanksTheUnfilledPlaces) {
  // The separator is a global, and the slash in a mask shows as this character. Setting it here
  // keeps the expected texts independent of the locale.
  DateSeparator = '.';
  auto* edit = new TMaskEdit(form);
  edit->SetEditMask(GetParam().mask);
  edit->SetText(GetParam().text);
  EXPECT_EQ(edit->Text(), GetParam().read);
}

// With 1 in the middle field the text comes back with its separators and a blank for each unfilled
// place: "1" reads as "1 .  .  ". With 0 there the separators are left out, so "1231" comes back
// as four digits.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskEdit,
    ::testing::Values(MaskCase{"!99/99/00;1;.", "15.12.17", "15.12.17"}, MaskCase{"!99/99/00;1;.", "", "  .  .  "},
                      MaskCase{"!99/99/00;1;.", "1", "1 .  .  "}, MaskCase{"!90:00;1;:", "09:05", "09:05"},
                      MaskCase{"!90:00;1;:", "", "  :  "}, MaskCase{"!90:00;1;:", "00:00", "00:00"},
                      MaskCase{"99/99;0;_", "1231", "1231"}));

TEST_F(Vcl, AMaskEditTakesTypedDigitsIntoItsPlaces) {
  DateSeparator = '.';
  auto* edit = new TMaskEdit(form);
  edit->SetEditMask("!99/99/00;1;.");
  form->Show();
  auto* line = static_cast<QLineEdit*>(edit->widget());
  line->setFocus();
  // Typing starts at the first place. The six digits fill the places in turn and the cursor passes
  // over the separators, which gives 31.12.17.
  line->setCursorPosition(0);
  type(line, "311217");
  EXPECT_EQ(edit->Text(), "31.12.17");
}

TEST_F(Vcl, ComboStylesPickAndType) {
  auto* list_only = new TComboBox(form, csDropDownList);
  for (const char* s : {"110", "300", "9600"}) list_only->Items().Add(s);
  list_only->SetItemIndex(2);
  EXPECT_EQ(list_only->Text(), "9600");
  // The list has three items, so index 7 is out of range; it clears the selection and the text and
  // raises nothing.
  list_only->SetItemIndex(7);
  EXPECT_EQ(list_only->ItemIndex(), -1);
  EXPECT_EQ(list_only->Text(), "");

  auto* drop_down = new TComboBox(form, csDropDown);
  int changes = 0;
  drop_down->OnChange = [&](TObject*) { ++changes; };
  for (const char* s : {"COM1", "COM2"}) drop_down->Items().Add(s);
  EXPECT_EQ(drop_down->Text(), "") << "filling the list picks nothing";
  EXPECT_EQ(drop_down->ItemIndex(), -1);
  drop_down->SetItemIndex(1);
  EXPECT_EQ(drop_down->Text(), "COM2");
  EXPECT_EQ(changes, 0) << "programmatic changes are not the user's";
  form->Show();
  // The key goes to the inner line edit, where the text is edited. It makes "COM27" out of "COM2",
  // which matches no item, so the index drops to -1 and OnChange fires once.
  type(static_cast<QComboBox*>(drop_down->widget())->lineEdit(), "7");
  EXPECT_EQ(drop_down->ItemIndex(), -1);
  EXPECT_EQ(drop_down->Text(), "COM27");
  EXPECT_EQ(changes, 1);
}

TEST_F(Vcl, ASimpleComboKeepsTheTypedTextWhileItsItemsChange) {
  auto* box = new TComboBox(form, csSimple);
  for (const char* s : {"one", "two", "three"}) box->Items().Add(s);
  box->SetText("Выберите"_a);
  EXPECT_EQ(box->ItemIndex(), -1);
  std::vector<std::pair<int, AnsiString>> seen;
  // Records what a handler sees at the moment of the call: index and text must both be up to date
  // before OnChange runs.
  box->OnChange = [&](TObject*) { seen.emplace_back(box->ItemIndex(), box->Text()); };
  form->Show();
  auto* list = box->widget()->findChild<QListWidget*>();
  list->setCurrentRow(1);  // the user picks "two"
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(1, AnsiString("two")));

  auto* line = box->widget()->findChild<QLineEdit*>();
  type(line, "x");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::make_pair(-1, AnsiString("twox")));
  // Replacing an item, as a header editor does on each keystroke, leaves the edit alone.
  box->Items().Delete(1);
  // The text is read after the delete, so it also shows that removing the item did not touch the
  // edit. Neither step counts as a change by the user, and seen stays at two entries.
  box->Items().Insert(1, box->Text());
  EXPECT_EQ(box->Text(), "twox");
  EXPECT_EQ(box->Items().Strings(1), "twox");
  EXPECT_EQ(list->item(1)->text(), "twox");
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Vcl, AComboEditLimitHoldsTheTypingOnly) {
  auto* box = new TComboBox(form, csSimple);
  box->Items().Add("0123456789");
  box->SetText("a longer prompt");
  // The text already has 15 characters when the limit of 5 is set; the limit does not cut it.
  box->SetMaxLength(5);
  EXPECT_EQ(box->Text(), "a longer prompt") << "the program's text stays whole";
  form->Show();
  auto* line = box->widget()->findChild<QLineEdit*>();
  line->setCursorPosition(line->text().size());
  type(line, "!");
  EXPECT_EQ(box->Text(), "a longer prompt") << "typing cannot lengthen it";

  // A picked item longer than the limit is edited whole.
  box->widget()->findChild<QListWidget*>()->setCurrentRow(0);
  EXPECT_EQ(box->Text(), "0123456789");
  line->setCursorPosition(line->text().size());
  // Deleting is allowed above the limit: ten characters become nine. Nine is still more than five,
  // so the "x" typed next is refused.
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QCoreApplication::sendEvent(line, &backspace);
  EXPECT_EQ(box->Text(), "012345678");
  type(line, "x");
  EXPECT_EQ(box->Text(), "012345678");

  box->SetText("");
  // From an empty edit the limit works as usual: five of the seven letters are taken and the rest
  // dropped.
  type(line, "abcdefg");
  EXPECT_EQ(box->Text(), "abcde");
}

TEST_F(Vcl, AListBoxShowsItsLinesWithoutCopyingThem) {
  auto* box = new TListBox(form);
  box->SetFontName("Courier New");
  auto* view = static_cast<QListView*>(box->widget());
  // Columns line up when every character takes the same width; the face's own
  // fixed-pitch flag is missing from some installed monospace faces.
  const QFontMetrics metrics(view->font());
  EXPECT_EQ(metrics.horizontalAdvance("i"), metrics.horizontalAdvance("W"));
  EXPECT_EQ(metrics.horizontalAdvance("i"), metrics.horizontalAdvance(QString::fromUtf8("Ш")));
  QAbstractItemModel* model = view->model();
  int announcements = 0;
  // Counts the insert signals and not the rows, which tells one batch of 5000 lines from 5000
  // single announcements.
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++announcements; });

  // Lines added at the end reach the view together, at the next turn of the message loop.
  for (int i = 0; i < 5000; ++i) box->Items().Add(IntToStr(i));
  EXPECT_EQ(model->rowCount(), 0);
  Application->ProcessMessages();
  EXPECT_EQ(announcements, 1);
  ASSERT_EQ(model->rowCount(), 5000);

  // Changes among the rows the view knows reach it at once; the lines still to
  // come stay behind them.
  box->Items().Add("tail 1");
  box->Items().Insert(0, "Чек"_a);
  box->Items().Delete(3);
  box->Items().SetString(1, "x");
  box->Items().Add("tail 2");
  // The insert at 0 moved "tail 1" from 5000 to 5001 and the delete at 3 brought it back to 5000.
  // The view never saw it, so its row count stays at 5000: one row inserted, one removed.
  box->Items().Delete(5000);  // "tail 1", not yet shown
  ASSERT_EQ(model->rowCount(), 5000);
  EXPECT_EQ(model->index(0, 0).data().toString(), QString::fromUtf8("Чек"));
  EXPECT_EQ(model->index(1, 0).data().toString(), "x");
  // After the insert, index 3 held "2"; deleting it moved "3" into its place. Rows from here on
  // carry their own number again, up to 4999.
  EXPECT_EQ(model->index(3, 0).data().toString(), "3");
  EXPECT_EQ(model->index(4999, 0).data().toString(), "4999");
  Application->ProcessMessages();
  ASSERT_EQ(model->rowCount(), 5001);
  EXPECT_EQ(model->index(5000, 0).data().toString(), "tail 2");
  box->SetItemIndex(2);
  EXPECT_EQ(box->ItemIndex(), 2);

  box->Items().Clear();
  // Clearing reaches the view at once, with no turn of the message loop.
  EXPECT_EQ(model->rowCount(), 0);
  box->Items().Add("after");
  EXPECT_EQ(box->ItemIndex(), -1) << "asking for the selection shows the waiting lines first";
  EXPECT_EQ(model->rowCount(), 1);
}

// The width the view lays out for its lines and the room it scrolls over.
struct Scrolled {
  int content_width;  // the viewport's width plus the sideways scroll range
  int row_width;
};
Scrolled scrolled(TListBox* box) {
  auto* view = static_cast<QListView*>(box->widget());
  // The waiting lines must be in the model before the layout is forced. doItemsLayout then works
  // at once, so the scroll ranges read below belong to the current lines.
  Application->ProcessMessages();
  view->doItemsLayout();
  return {view->viewport()->width() + view->horizontalScrollBar()->maximum(),
          view->visualRect(view->model()->index(0, 0)).width()};
}

// A list box in the journal window's font, 200 pixels wide, on a shown form.
TListBox* shown_list_box(TForm* form) {
  form->SetClientSize(400, 300);
  auto* box = new TListBox(form);
  box->SetBounds(8, 8, 200, 150);
  box->SetFontName("Courier New");
  // The form has to be shown: a scroll bar inside a hidden window does not count as visible, and
  // the tests ask for that.
  form->Show();
  return box;
}

TEST_F(Vcl, AListBoxScrollsSidewaysToItsLongestLineAndDrawsItWhole) {
  TListBox* box = shown_list_box(form);
  auto* view = static_cast<QListView*>(box->widget());
  const AnsiString line = "Готівка в касі                          123.45   "_a;  // trailing blanks count
  // The longest line among short ones: the view asks one row its size for all.
  for (const char* text : {"first", "second", "third"}) box->Items().Add(text);
  box->Items().Add(line);
  for (const char* text : {"fifth", "last"}) box->Items().Add(text);
  // Measured with the view's own font on the converted Unicode text, so the expected width follows
  // whatever font the machine supplies.
  const int width = QFontMetrics(view->font()).horizontalAdvance(vcl::to_qt(line));
  Scrolled s = scrolled(box);
  EXPECT_GE(s.row_width, width) << "every row holds the longest line whole: nothing to elide";
  EXPECT_GE(s.content_width, width);
  EXPECT_LE(s.content_width, width + 16) << "no room beyond the line's end";
  EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
  EXPECT_EQ(view->textElideMode(), Qt::ElideNone);

  // The range follows the lines: the longest goes, the range shrinks.
  box->Items().Delete(3);
  s = scrolled(box);
  EXPECT_LT(s.content_width, width);
  EXPECT_FALSE(view->horizontalScrollBar()->isVisible());

  // A font that is not fixed-pitch measures the lines: fewer wide letters outrun many narrow ones.
  auto* proportional = new TListBox(form);
  proportional->SetBounds(8, 160, 200, 100);
  proportional->Items().Add(AnsiString(60, 'i'));
  proportional->Items().Add(AnsiString(40, 'W'));
  const QFontMetrics pm(proportional->widget()->font());
  // A precondition of the test: if 40 W were not wider than 60 i in this font, the check below
  // could pass for a box that just picks the line with the most characters.
  ASSERT_GT(pm.horizontalAdvance(QString(40, 'W')), pm.horizontalAdvance(QString(60, 'i')));
  // scrolled() measures row 0, the narrow line of i, so this shows that a row is laid out as wide
  // as the widest line and not as its own text.
  EXPECT_GE(scrolled(proportional).row_width, pm.horizontalAdvance(QString(40, 'W')));
  proportional->Items().Delete(1);
  EXPECT_LT(scrolled(proportional).row_width, pm.horizontalAdvance(QString(40, 'W')));
}

TEST_F(Vcl, AListBoxShowsItsTopAfterAClearAndBringsLinesAddedLaterIntoView) {
  TListBox* box = shown_list_box(form);
  auto* view = static_cast<QListView*>(box->widget());
  auto fill = [&] {
    for (int i = 0; i < 300; ++i) box->Items().Add("line " + IntToStr(i) + AnsiString(60, '-'));
    // Ends with a finished layout, so the scroll bars have their full ranges when the caller reads
    // or moves them.
    scrolled(box);
  };
  fill();
  EXPECT_EQ(view->verticalScrollBar()->value(), 0) << "the first lines of an empty box show from its top";
  // Moves the view away from its start in both directions; otherwise the zeros expected after the
  // refill would prove nothing.
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());

  // A new rendering: cleared, then filled in one go.
  box->Items().Clear();
  fill();
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0);

  // Lines added to what the box shows, as the failure lines of a request: they come into view.
  box->Items().Add("Непредвиденный сбой"_a);
  scrolled(box);
  // The 300 filled lines have the indexes 0 to 299, so the added line is row 300.
  const QRect last = view->visualRect(view->model()->index(300, 0));
  // Only the top left corner and the bottom edge are checked, because the row is as wide as the
  // longest line and reaches past the right side of the viewport.
  EXPECT_TRUE(view->viewport()->rect().contains(last.topLeft()) && last.bottom() <= view->viewport()->height());
}

TEST_F(Vcl, ShapesAndMenusKeepTheirState) {
  auto* shape = new TShape(form);
  shape->SetShape(stRoundSquare);
  shape->SetBrushColor(clLime);
  EXPECT_EQ(shape->BrushColor(), 0xFF00u);
  auto* menu = new TMainMenu(form);
  auto* top = new TMenuItem(form, menu);
  auto* sub = new TMenuItem(form, top);
  int clicks = 0;
  sub->OnClick = [&](TObject*) { ++clicks; };
  top->SetEnabled(false);
  // The disabled parent item does not stop this click; Click() is held back by the item's own
  // flag, as the next step shows.
  sub->Click();
  EXPECT_EQ(clicks, 1);
  sub->SetEnabled(false);
  sub->Click();
  EXPECT_EQ(clicks, 1);
  sub->SetEnabled(true);
  // The item is enabled again first, since Qt does not trigger a disabled action. This path
  // through the QAction must reach the same OnClick.
  sub->action()->trigger();
  EXPECT_EQ(clicks, 2);
}

TEST_F(Vcl, TheSaveDialogTakesTheScriptsNameAndTheDefaultExtension) {
  vcl::ModalScript script;
  auto* dialog = new TSaveDialog(form);
  dialog->SetDefaultExt("txt");
  script.answer([&](const vcl::ModalRequest& request) {
    // The callback plays the user: it puts the name into the dialog and returns 1 to accept. The
    // name has no extension, so the default "txt" is appended.
    request.dialog->SetFileName("/tmp/journal");
    return 1;
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), "/tmp/journal.txt");
  // The single answer is used up, so this call ends as a cancelled dialog.
  EXPECT_FALSE(dialog->Execute());
}

// The real dialog, answered as a user answers it: the name picked, in
// characters that Windows-1251 lacks, reaches the caller byte for byte, and the
// name the program offers reaches the dialog so.
TEST_F(Vcl, TheSaveDialogGivesAndTakesPathsOfAnyCharacters) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("rontavel-dialog josé 中文 😀 " + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(folder);
  auto* dialog = new TSaveDialog(form);
  dialog->SetDefaultExt("txt");
  dialog->SetFileName((folder / "старий ü.txt").string());
  QStringList offered;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) box->reject();  // not expected: fail, do not hang
    auto* file_dialog = qobject_cast<QFileDialog*>(modal);
    if (!file_dialog) return;
    offered = file_dialog->selectedFiles();
    file_dialog->selectFile(QString::fromStdString((folder / "звіт 报告 🧾").string()));
    static_cast<QDialog*>(file_dialog)->accept();  // as its Save button does
  });
  answer.start(10);
  ASSERT_TRUE(dialog->Execute());
  answer.stop();
  EXPECT_EQ(offered, QStringList(QString::fromStdString((folder / "старий ü.txt").string())));
  EXPECT_EQ(dialog->FileName(), (folder / "звіт 报告 🧾.txt").string());
  std::filesystem::remove_all(folder);
}

// A typed device path keeps every character, as the file system spells it;
// the box's text is the system's, as well as Windows-1251 can hold it.
TEST_F(Vcl, AComboBoxGivesItsTextAsAPathOfAnyCharacters) {
  auto* box = new TComboBox(form, csDropDown);
  static_cast<QComboBox*>(box->widget())->lineEdit()->setText(QString::fromUtf8("/dev/порт josé 中文 😀"));
  EXPECT_EQ(box->PathText(), "/dev/порт josé 中文 😀");
  EXPECT_EQ(box->Text(), "/dev/порт jos? ?? ?"_a);
  auto* list = new TComboBox(form, csDropDownList);
  list->Items().Add("COM2");
  list->SetItemIndex(0);
  EXPECT_EQ(list->PathText(), "COM2");
}

TEST_F(Vcl, ApplicationEventsReportTheApplicationTurningActiveAndInactive) {
  std::vector<bool> seen;
  auto* events = new TApplicationEvents(form);
  events->OnActivate = [&](TObject*) { seen.push_back(true); };
  events->OnDeactivate = [&](TObject*) { seen.push_back(false); };
  auto* app = static_cast<QGuiApplication*>(QCoreApplication::instance());
  const bool was_active = Application->Active();
  // The signals are emitted by hand, starting with the opposite of the current state so that the
  // first one is a real change. From inactive, the second Active repeats the first and adds no
  // event. Hidden after Inactive adds none either, which leaves true, false.
  emit app->applicationStateChanged(was_active ? Qt::ApplicationInactive : Qt::ApplicationActive);
  emit app->applicationStateChanged(Qt::ApplicationActive);
  emit app->applicationStateChanged(Qt::ApplicationInactive);
  emit app->applicationStateChanged(Qt::ApplicationHidden);
  if (was_active)
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
  else
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

}  // namespace
