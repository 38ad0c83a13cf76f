/*
 * Starts the program and keeps it running: the USB fault hooks are in place before the first form
 * exists, and one try block spans initialising, window creation and the message loop.
 */
#include "app/WinMain.h"

#include "app/About.h"
#include "app/Attention.h"
#include "app/Unit1.h"
#include "app/Unit53.h"
#include "app/Xml_parse.h"
#include "link/usb.h"

void CreateApplicationWindows() {
  Application->SetTitle("rontavel");
  // A USB select that meets a broken connection asks whether to stop.
  usb_set_fault_hooks(
      [](const AnsiString& text, const AnsiString& caption) {
        // Only IDYES gives true; with any other result the program keeps running.
        return Application->MessageBox(text, caption, MB_YESNO) == IDYES;
      },
      [] { Application->Terminate(); });
  Application->CreateForm(Form3);
  Application->CreateForm(Form53);
  Application->CreateForm(Form54);
  Application->CreateForm(Form4);
  Application->CreateForm(Form11);
}

int WinMain() {
  try {
    Application->Initialize();
    CreateApplicationWindows();
    Application->Run();
  } catch (const Exception& e) {
    Application->ShowException(e);
  } catch (...) {
    Application->ShowException(Exception(""));
  }
  return 0;
}
