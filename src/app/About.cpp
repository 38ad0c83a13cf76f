/*
 * Builds a small tool window, centred on the screen, that shows program information in labels set
 * at fixed pixel positions. The constructor does all the set-up, creating each control with the
 * form as its owner and binding the button's click to a handler that closes the window. Form54
 * starts as null, so the form has to be created before code uses that pointer.
 */
#include "app/About.h"

TForm54* Form54 = nullptr;

TForm54::TForm54(TComponent* owner) : TForm(owner) {
  SetCaption("О программе Чтение чеков и Z-отчетов Tarvox"_a);
  SetBorderStyle(bsToolWindow);
  SetBorderIcons(biSystemMenu | biMinimize);
  SetPosition(poScreenCenter);
  SetClientSize(385, 145);

  Label1 = new TLabel(this);
  Label1->SetBounds(16, 10, 200, 16);
  Label1->SetCaption("ПО Чтение чеков и Z-отчетов ("_a);
  Label5 = new TLabel(this);
  Label5->SetBounds(16, 30, 100, 16);
  Label5->SetCaption("Brontavel"_a);
  Label3 = new TLabel(this);
  Label3->SetAutoSize(false);
  Label3->SetBounds(16, 50, 353, 16);
  Label3->SetAlignment(taCenter);
  Label4 = new TLabel(this);
  Label4->SetBounds(16, 70, 200, 16);
  Label4->SetCaption("Tarvox TR-01, Tarvox-W"_a);
  Label2 = new TLabel(this);
  Label2->SetBounds(16, 90, 200, 16);
  Label2->SetCaption("Разработка: группа программного обеспечения"_a);
  Button1 = new TButton(this);
  Button1->SetBounds(296, 112, 81, 27);
  Button1->SetCaption("Закрыть"_a);
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
}

void TForm54::Button1Click(TObject*) {
  Close();
}
