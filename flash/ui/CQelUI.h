#pragma once
// The utility's front end: names the program, runs the command line (or the
// stored commands of a package) through the command table, and writes the
// log header, the result file for batch scripts and the restart at the end.

#include "flash/ui/CFlashUI.h"

namespace flash {

class CQelUI : public CFlashUI {
 public:
  CQelUI() = default;
  ~CQelUI() override = default;

  const char* GetProgramName() const override { return "VELMORAN"; }
  const char* GetVersion() const override { return "3.83"; }
  const char* const* GetHelpText() const override;
  int Run(int argc, char** argv, CFlashCmd* cmd) override;

  // Writes "errorid.tmp" under -ps ("PASS" for a null id) and shows a failed
  // command's id in red, waiting for '1' unless -nw was given.
  virtual void WriteResultFile(const char* errorId);
  // After the machine could not be saved: the last command that writes the
  // result file fails with its id after all ("errorid.tmp" and the red id).
  void ReportFailedSave();
  // Restarts the machine when -reboot was given.
  virtual void Reboot();
  // The header of one command in the log: title, date, command words.
  virtual void WriteLogHeader(int argc, char** argv);

 private:
  // The id the last command run fails with; null when it has none.
  const char* m_lastErrorId = nullptr;
  // Runs one command line; false when the command list must stop.
  bool RunCommand(int argc, char** argv, FlashStatus& result);
  // The argument vector of the next stored command of a package, or false
  // (after the message) when the record is damaged.
  bool NextStoredCommand(uint32_t& record, std::vector<char*>& words, char* programName);

  // A -ps run removes the result file of an earlier run once, when it
  // starts, so that a run that never gets to write it leaves none behind.
  bool m_bResultFileRemoved = false;
};

}  // namespace flash
