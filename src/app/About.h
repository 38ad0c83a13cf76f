// The About window.
#pragma once

#include "platform/vcl/forms.h"

// A small information window of five labels, whose button closes it through a click handler.
class TForm54 : public TForm {
 public:
  explicit TForm54(TComponent* owner);

  TLabel* Label1;
  TLabel* Label5;
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label2;
  TButton* Button1;

  void Button1Click(TObject* Sender);
};

extern TForm54* Form54;
