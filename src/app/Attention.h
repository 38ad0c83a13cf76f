// The wait window shown while the journal is read; closing it stops the reading.
#pragma once

#include "platform/vcl/forms.h"

class TForm4 : public TForm {
 public:
  explicit TForm4(TComponent* owner);

  TLabel* Label1;
  TLabel* Label2;

  void FormActivate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
};

extern TForm4* Form4;
