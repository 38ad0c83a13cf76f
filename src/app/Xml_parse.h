// The XML test window, created hidden: parses a journal XML file from a fixed
// path with the older walk (which keeps a trace of every name and text it
// meets) and renders it with the older, 35-column renderer.
#pragma once

#include <memory>

#include "app/JournalRender.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmldoc.h"

class TForm11 : public TForm, public TJournalRender {
 public:
  explicit TForm11(TComponent* owner);
  ~TForm11() override;

  TButton* Button1;
  TButton* Button2;
  TListBox* ListBox1;  // the trace, never shown
  TListBox* ListBox2;  // the rendered lines
  TSaveDialog* SaveDialog1;
  std::unique_ptr<TXMLDocument> XMLDocument1;

  // Loads the file at the first click (and again after a failed load), then
  // walks the loaded document into the journal and renders every document of it.
  void Button1Click(TObject* Sender);
  // Saves the trace.
  void Button2Click(TObject* Sender);

  // The journal file the window reads.
  static const char* const TestFileName;
};

extern TForm11* Form11;
