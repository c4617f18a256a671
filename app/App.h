#pragma once
// The executable's entry: parses the command line and runs the game or a tool command.
namespace StopGo {
int RunApp(int argc, char** argv);
}
