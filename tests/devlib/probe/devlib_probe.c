/* A program in C against the flat device interface alone, for the device
   library's end-to-end tests: it installs the simulated PC named by
   VELMORAN_MACHINE, runs the steps its arguments name, prints what each
   returned, and writes the machine back.

   Steps:  options N | loglevel N | init | walk | select I | current
           rd I OFFSET | wr I OFFSET VALUE | pll I INDEX | wrpll I INDEX VALUE
           mc I INDEX | wrmc I INDEX VALUE | delay I MICROSECONDS | cfg B D F OFFSET
           far N | caps I | temp I | current I RAIL | setclocks I ENGINE MEMORY
           volt I FLAGS | setvolt I VOLTS FLAGS
           setkt I MODE | getkt I | describekt I MODE VERBOSE | ktstatus I | forcedpm I STATE
   I is the position of a handle that walk handed out; far N adds a handle
   whose device number is N, as a caller's stray handle would carry. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "devlib/devices/Tool.h"
#include "devlib/machine/ToolMachine.h"

#define MAX_HANDLES 16
#define TEXT_SIZE 16384

static DeviceData* handles[MAX_HANDLES];
static int handleCount = 0;
static DeviceData strays[MAX_HANDLES];
static char longText[TEXT_SIZE];

static unsigned long Arg(char** argv, int at) { return strtoul(argv[at], NULL, 0); }

static DeviceData* Handle(char** argv, int at) {
  unsigned long i = Arg(argv, at);
  return i < (unsigned long)handleCount ? handles[i] : NULL;
}

static void Walk(void) {
  DeviceData* handle;
  handleCount = 0;
  while ((handle = ToolGetNextAdapter()) != NULL) {
    if (handleCount < MAX_HANDLES) handles[handleCount++] = handle;
    printf("adapter %d %04X %s\n", handle->index, handle->deviceId, handle->idString);
  }
  printf("end\n");
}

/* Runs the step at argv[at]; the number of arguments it took, 0 for an
   unknown step. */
static int Step(char** argv, int at, int argc) {
  const char* name = argv[at];
  char text[256] = "";
  int left = argc - at - 1;
  if (strcmp(name, "init") == 0) {
    int result = ToolInitialize(text);
    printf("init %d [%s]\n", result, text);
    return 1;
  }
  if (strcmp(name, "walk") == 0) {
    Walk();
    return 1;
  }
  if (strcmp(name, "current") == 0) {
    DeviceData* current = ToolGetCurrentDeviceData();
    printf("current %d\n", current ? current->index : -1);
    return 1;
  }
  if (strcmp(name, "options") == 0 && left >= 1) {
    printf("options %d\n", ToolSetOptions((uint32_t)Arg(argv, at + 1)));
    return 2;
  }
  if (strcmp(name, "loglevel") == 0 && left >= 1) {
    ToolSetLogLevel((int32_t)strtol(argv[at + 1], NULL, 0));
    return 2;
  }
  if (strcmp(name, "select") == 0 && left >= 1) {
    ToolSelectAdapter(Handle(argv, at + 1));
    return 2;
  }
  if (strcmp(name, "rd") == 0 && left >= 2) {
    printf("rd %08X\n", ToolReadReg32(Handle(argv, at + 1), (uint32_t)Arg(argv, at + 2)));
    return 3;
  }
  if (strcmp(name, "wr") == 0 && left >= 3) {
    ToolWriteReg32(Handle(argv, at + 1), (uint32_t)Arg(argv, at + 2), (uint32_t)Arg(argv, at + 3));
    return 4;
  }
  if (strcmp(name, "pll") == 0 && left >= 2) {
    printf("pll %08X\n", ToolReadPLLReg32(Handle(argv, at + 1), (uint8_t)Arg(argv, at + 2)));
    return 3;
  }
  if (strcmp(name, "wrpll") == 0 && left >= 3) {
    ToolWritePLLReg32(Handle(argv, at + 1), (uint8_t)Arg(argv, at + 2), (uint32_t)Arg(argv, at + 3));
    return 4;
  }
  if (strcmp(name, "mc") == 0 && left >= 2) {
    printf("mc %08X\n", ToolReadMCReg32(Handle(argv, at + 1), (uint16_t)Arg(argv, at + 2)));
    return 3;
  }
  if (strcmp(name, "wrmc") == 0 && left >= 3) {
    ToolWriteMCReg32(Handle(argv, at + 1), (uint16_t)Arg(argv, at + 2), (uint32_t)Arg(argv, at + 3));
    return 4;
  }
  if (strcmp(name, "delay") == 0 && left >= 2) {
    ToolDelay(Handle(argv, at + 1), (uint32_t)Arg(argv, at + 2));
    return 3;
  }
  if (strcmp(name, "far") == 0 && left >= 1) {
    if (handleCount < MAX_HANDLES) {
      strays[handleCount].index = (int32_t)strtol(argv[at + 1], NULL, 0);
      handles[handleCount] = &strays[handleCount];
      handleCount++;
    }
    return 2;
  }
  if (strcmp(name, "caps") == 0 && left >= 1) {
    DeviceData* handle = Handle(argv, at + 1);
    printf("caps %08X\n", handle ? handle->capabilities : 0u);
    return 2;
  }
  if (strcmp(name, "temp") == 0 && left >= 1) {
    printf("temp %.3Lf\n", ToolGetTemperature(Handle(argv, at + 1)));
    return 2;
  }
  if (strcmp(name, "current") == 0 && left >= 2) {
    printf("current %.3Lf\n", ToolGetCurrent(Handle(argv, at + 1), (uint8_t)Arg(argv, at + 2)));
    return 3;
  }
  if (strcmp(name, "volt") == 0 && left >= 2) {
    printf("volt %.4Lf\n", ToolGetVoltage(Handle(argv, at + 1), (uint32_t)Arg(argv, at + 2)));
    return 3;
  }
  if (strcmp(name, "setvolt") == 0 && left >= 3) {
    printf("setvolt %.4Lf\n",
           ToolSetVoltage(Handle(argv, at + 1), strtod(argv[at + 2], NULL), (uint32_t)Arg(argv, at + 3)));
    return 4;
  }
  if (strcmp(name, "setclocks") == 0 && left >= 3) {
    int32_t engine = 0, memory = 0;
    int result = ToolSetClocks(Handle(argv, at + 1), (int32_t)Arg(argv, at + 2), &engine, (int32_t)Arg(argv, at + 3),
                               &memory, 0);
    printf("setclocks %d\n", result);
    return 4;
  }
  if (strcmp(name, "setkt") == 0 && left >= 2) {
    printf("setkt %d\n", ToolSetKTMode(Handle(argv, at + 1), (int32_t)Arg(argv, at + 2)));
    return 3;
  }
  if (strcmp(name, "getkt") == 0 && left >= 1) {
    int32_t mode = 0;
    int result = ToolGetKTMode(Handle(argv, at + 1), &mode);
    printf("getkt %d %08X\n", result, (unsigned)mode);
    return 2;
  }
  if (strcmp(name, "describekt") == 0 && left >= 3) {
    int result;
    longText[0] = '\0';
    result = ToolDescribeKTMode(Handle(argv, at + 1), longText, (int32_t)strtol(argv[at + 2], NULL, 0),
                                (int32_t)strtol(argv[at + 3], NULL, 0));
    printf("describekt %d\n%s", result, longText);
    return 4;
  }
  if (strcmp(name, "ktstatus") == 0 && left >= 1) {
    int result;
    longText[0] = '\0';
    result = ToolPrintKinetraStatus(Handle(argv, at + 1), longText, 0, 0);
    printf("ktstatus %d\n%s", result, longText);
    return 2;
  }
  if (strcmp(name, "forcedpm") == 0 && left >= 2) {
    printf("forcedpm %d\n", ToolForceDPMState(Handle(argv, at + 1), (int32_t)strtol(argv[at + 2], NULL, 0)));
    return 3;
  }
  if (strcmp(name, "cfg") == 0 && left >= 4) {
    uint32_t value = 0;
    int result = ToolReadPCIConfig((uint8_t)Arg(argv, at + 1), (uint8_t)Arg(argv, at + 2), (uint8_t)Arg(argv, at + 3),
                                   (uint32_t)Arg(argv, at + 4), &value);
    printf("cfg %d %08X\n", result, value);
    return 5;
  }
  return 0;
}

int main(int argc, char** argv) {
  char text[256] = "";
  int at = 1;
  setvbuf(stdout, NULL, _IONBF, 0);
  if (!ToolInstallMachine(text)) {
    fprintf(stderr, "devlib-probe: %s\n", text);
    return 2;
  }
  while (at < argc) {
    int taken = Step(argv, at, argc);
    if (taken == 0) {
      fprintf(stderr, "devlib-probe: unknown step %s\n", argv[at]);
      return 2;
    }
    at += taken;
  }
  if (!ToolSaveMachine(text)) {
    fprintf(stderr, "devlib-probe: %s\n", text);
    return 2;
  }
  return 0;
}
