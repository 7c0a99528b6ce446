#pragma once
// The utility's front end: names the program, runs the command line (or the
// stored commands of a package) through the command table, and writes the
// log header, the result file for batch scripts and the restart at the end.

#include <string>
#include <vector>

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

  // Under -ps sets what "errorid.tmp" will hold ("PASS" for a null id; the
  // file is written by SaveResultFile) and shows a failed command's id in
  // red, waiting for '1' unless -nw was given.
  virtual void WriteResultFile(const char* errorId);
  // After the machine could not be saved: the last command that writes the
  // result file fails with its id after all ("errorid.tmp" and the red id).
  void ReportFailedSave();
  // Writes "errorid.tmp" with the result of the last command that set one,
  // once the machine holds what the commands did.
  void SaveResultFile();
  // Removes the "errorid.tmp" of an earlier run when this run's command line
  // (or a stored command of this package) asks for the result file.
  void RemoveStaleResultFile(int argc, char** argv);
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
  // when the record is damaged.
  bool NextStoredCommand(uint32_t& record, std::vector<char*>& words, char* programName);
  // Whether a word of the command line, or of a stored command, is -ps.
  bool AsksForResultFile(int argc, char** argv);

  // A -ps run removes the result file of an earlier run once, when it
  // starts, so that a run that never gets to write it leaves none behind.
  bool m_bResultFileRemoved = false;
  // The line "errorid.tmp" is to hold; empty when no command set one.
  std::string m_resultLine;
};

}  // namespace flash
