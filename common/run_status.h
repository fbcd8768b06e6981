// How a run ends, as a timer, a monitor or cron reads it: 0 only for a run
// that did all it could (jobs that wait for the transport to send a file
// are no failure). The error numbers of the fatal-error rule (2 to 18, 80,
// 100 to 103) and the launcher's 253 to 255 keep their meaning; the codes
// below are our own, and none of them is an error number.
#pragma once

enum RunStatus : int {
  kRunDone = 0,
  // A word that begins with "-" and is no option of ours; nothing is done.
  kRunUsage = 2,
  // A PAIRMOVE.$$$ in the gateway's folder that is no record of ours.
  kRunForeignRecord = 65,
  // UUPC_SYS.EXE is not beside tw2uupc, or the command interpreter that
  // runs it cannot be started.
  kRunNoHelper = 66,
  // A launch did not end within its time limit, or its interpreter did not
  // end normally: no further lookup is made.
  kRunHelperHung = 69,
  // The gateway's and the transport's folders lie on different file systems.
  kRunNotSameFileSystem = 71,
  // No swap file could be made for a launch; the lookups were not made.
  kRunNoSwapFile = 73,
  // A move was announced and failed; its job stays.
  kRunMoveFailed = 74,
  // Another run holds the gateway spool; nothing was touched. Or, for
  // tw2uupc, another run's lookup held the answer folder past the wait: no
  // further lookup was made.
  kRunSpoolBusy = 75,
  // TW.CFG is missing, unreadable or of the wrong size.
  kRunConfigError = 78,
  // tw2uupc's memory image did not come back after a launch: an expanded-
  // memory page could not be mapped, the swap file was short or changed,
  // the memory could not be taken back.
  kRunPageLost = 253,
  kRunSwapFileLost = 254,
  kRunMemoryLost = 255,
};

// Records that the run could not do all its work. The first failure noted
// is the status the run ends with.
void NoteRunFailure(RunStatus status);
// kRunDone, or the first failure noted.
int RunExitStatus();
