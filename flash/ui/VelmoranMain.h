#pragma once
// The program's entry once the machine is installed: builds the command
// object and the front end, runs the command line and restarts the machine
// when asked, then has the machine saved. Answers the process exit code.

#include <functional>

namespace flash {

// Saves what the run changed to the machine; false when the save failed
// (having said why). A failed save fails the run.
using SaveMachine = std::function<bool()>;

int VelmoranMain(int argc, char** argv, const SaveMachine& save = {});

}  // namespace flash
