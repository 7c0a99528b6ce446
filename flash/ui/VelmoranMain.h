#pragma once
// The program's entry once the machine is installed: builds the command
// object and the front end, runs the command line and restarts the machine
// when asked. Answers the process exit code.

namespace flash {

int VelmoranMain(int argc, char** argv);

}  // namespace flash
