/*
 * Shows two text lines while a long read runs and lets the user break it off. Closing the window
 * asks first, and the answer travels to the reader only through the AbortReading flag of Form3, so
 * Form3 must exist by then.
 */
#include "app/Attention.h"

#include "app/Unit1.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(TComponent* owner) : TForm(owner) {
  SetCaption("Form4"_a);
  SetBorderStyle(bsSizeable);
  SetBorderIcons(biSystemMenu);
  // 472 x 279 with the frame of a sizeable window.
  SetClientSize(456, 240);

  Label1 = new TLabel(this);
  Label1->SetFontHeight(16);
  Label1->SetBounds(24, 40, 400, 20);
  Label1->SetCaption("Label1"_a);
  Label2 = new TLabel(this);
  Label2->SetFontHeight(16);
  Label2->SetBounds(24, 80, 400, 20);

  OnActivate = [this](TObject* sender) { FormActivate(sender); };
  OnCloseQuery = [this](TObject* sender, bool& can_close) { FormCloseQuery(sender, can_close); };
}

void TForm4::FormActivate(TObject*) {
  Update();
}

void TForm4::FormCloseQuery(TObject*, bool& CanClose) {
  // Cancel here means stopping the read; Retry keeps the window open and leaves the flag
  // untouched.
  if (Application->MessageBox("Прервать"_a, "Прервать чтение"_a, MB_RETRYCANCEL) == IDCANCEL) {
    Form3->AbortReading = true;
    CanClose = true;
  } else {
    CanClose = false;
  }
}
