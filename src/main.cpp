// The program's entry point.
#include "app/WinMain.h"

int main() {
  return WinMain();
}
