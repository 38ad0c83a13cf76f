/*
 * Builds a test window whose first button loads a journal file, walks it and renders the result,
 * and whose second button saves the walk's trace. The trace is collected line by line in the
 * hidden ListBox1, the rendered journal in ListBox2. The constructor only builds and wires the
 * controls; no data moves until a click.
 */
#include "app/Xml_parse.h"

#include "platform/rtl/sysutils.h"

TForm11* Form11 = nullptr;

const char* const TForm11::TestFileName = "D:\\Doc\\a_172-173.xml";

namespace {

TJournalWalk::Options test_walk(TForm11* form) {
  TJournalWalk::Options options;
  // The lambda keeps the form pointer and looks up ListBox1 on each call, because the constructor
  // builds these options before that member is set.
  options.trace = [form](const WideString& text) { form->ListBox1->Items().Add(rtl::utf16_to_cp1251(text)); };
  options.full_store = false;
  return options;
}

}  // namespace

TForm11::TForm11(TComponent* owner) : TForm(owner), TJournalRender(RenderStyle::test_window(), test_walk(this)) {
  SetCaption("Form1");
  SetClientSize(1142, 656);

  Button1 = new TButton(this);
  Button1->SetBounds(16, 16, 75, 25);
  Button1->SetCaption("Button1");
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
  Button2 = new TButton(this);
  Button2->SetBounds(104, 16, 75, 25);
  Button2->SetCaption("Button2");
  Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };

  ListBox1 = new TListBox(this);
  ListBox1->SetBounds(16, 56, 400, 580);
  ListBox1->SetVisible(false);
  ListBox2 = new TListBox(this);
  ListBox2->SetBounds(432, 56, 694, 580);
  ListBox2->SetFontName("Courier New");
  ListBox2->SetFontHeight(11);
  ListBox2->SetItemHeight(14);

  SaveDialog1 = new TSaveDialog(this);
  XMLDocument1 = std::make_unique<TXMLDocument>();
}

TForm11::~TForm11() = default;

void TForm11::Button1Click(TObject*) {
  DecimalSeparator = '.';
  XMLDocument1->SetFileName(TestFileName);
  XMLDocument1->SetActive(true);  // reads the file only while no document is loaded
  const IXMLNode root = XMLDocument1->DocumentElement();
  // Emptied before the walk, because the trace lambda appends to this list while WalkRoot runs.
  ListBox1->Items().Clear();
  ListBox2->Items().Clear();
  // The journal is never cleared: a second walk adds its documents after the first's.
  WalkRoot(root);
  RenderJournal(ListBox2->Items());
}

void TForm11::Button2Click(TObject*) {
  if (SaveDialog1->Execute()) ListBox1->Items().SaveToFile(SaveDialog1->FileName());
}
