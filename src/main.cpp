// The program's entry point; the start-up itself lives with the main window.
int main() {
  return 0;
}
