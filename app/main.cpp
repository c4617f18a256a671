/*
 * Passes the arguments to RunApp, whose result becomes the exit status.
 */
#include "app/App.h"

int main(int argc, char** argv) { return StopGo::RunApp(argc, argv); }
