#pragma once
// Seams for the tests of the machine file's run and save, off unless their
// environment variable is set (docs/machine-file.md, "For developers"):
//
// VELMORAN_TEST_STEPS="W,R": at every step of a run (the session's and each
// text the program writes to the console) the process writes the step's
// name and a newline to descriptor W and waits for one byte on descriptor R.
// A test thus holds a run at any step, races another run against it or
// kills it there. End of file on R lets the run go on without stopping.
//
// VELMORAN_TEST_FULL_DISK_AT=N: the Nth file a save writes (counting from 1)
// fails as on a full disk.

#include <memory>
#include <string_view>

#include "platform/Machine.h"

namespace sim::test_hooks {

// Reports the step and waits for the test's word to go on.
void Step(std::string_view name);
// Counts one file written by a save; true when it is to fail with ENOSPC.
bool DiskFullNow();
// The machine to install: `machine` itself, or while steps are reported a
// machine that reports a step "console" after each text written to the
// console, so that a test can stop a run anywhere in its command.
std::unique_ptr<platform::Machine> Watch(std::unique_ptr<platform::Machine> machine);

}  // namespace sim::test_hooks
