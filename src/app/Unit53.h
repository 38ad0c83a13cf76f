// The journal window.
#pragma once

#include "platform/vcl/forms.h"

class TForm53 : public TForm {
 public:
  explicit TForm53(TComponent* owner);
};

extern TForm53* Form53;
