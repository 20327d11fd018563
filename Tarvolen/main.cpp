// Tarvolen, the desktop application: its start and its exit code.
#include "shell/App.h"

int main(int argc, char** argv) { return gui::RunTarvolen(argc, argv); }
