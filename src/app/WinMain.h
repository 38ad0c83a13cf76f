// The program's start-up: the application with its five windows.
#pragma once

// The application's title and the five windows in their order, each into its
// global variable; the first is the main window, and none is shown yet.
void CreateApplicationWindows();

// Starts the application, creates its windows and runs the message loop until
// the main window closes. An exception that escapes is shown by the
// application, one that is no library exception with an empty message.
// Returns 0.
int WinMain();
