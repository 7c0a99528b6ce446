/* Machine glue for programs that use the device library: they run on the
   simulated PC as velmoran does. ToolInstallMachine installs the machine
   named by the environment variable VELMORAN_MACHINE (a machine file; one
   that does not exist yet starts as the built-in default machine), or the
   built-in default machine when the variable is unset, and holds the
   machine's lock until the process ends, so that no other run changes the
   machine meanwhile. ToolSaveMachine writes the machine back to its file
   (ROM contents the program changed); call it before the program ends. The
   machine stays installed until the process ends, so that the library's
   devices can still reach it while they are destroyed. See docs/device-library.md. Plain C declarations. */
#ifndef VELMORAN_DEVLIB_MACHINE_TOOLMACHINE_H
#define VELMORAN_DEVLIB_MACHINE_TOOLMACHINE_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 on success (also when a machine is already installed by this call);
   0 when the machine file cannot be used, with the reason in errorText
   (when not null; room for 256 characters). */
int ToolInstallMachine(char* errorText);
/* 1 on success or when there is nothing to write; 0 when the file cannot be
   written or the lock file was removed or replaced since
   ToolInstallMachine, with the reason in errorText. */
int ToolSaveMachine(char* errorText);

#ifdef __cplusplus
}
#endif

#endif
