#include "app/Unit53.h"

TForm53* Form53 = nullptr;

TForm53::TForm53(TComponent* owner) : TForm(owner) {}
