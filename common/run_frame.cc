#include "common/run_frame.h"

#include "common/command_line.h"
#include "common/job_listing.h"
#include "common/pair_move.h"
#include "common/path_helpers.h"
#include "common/run_status.h"
#include "common/run_tally.h"
#include "common/spool_lock.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "platform/dos_console.h"
#include "platform/dos_system.h"

namespace {

// The system's own directory name below a spool root; the roots are used as
// stored, so they are expected to end in "\".
FullName SystemDir(std::string_view root, std::string_view system_name) {
  return UpperText(Concat(root, SystemDirName(system_name), "\\"));
}

// Ends the run, having touched no job, when another run holds the spool.
void TakeGatewaySpool(std::string_view spool) {
  switch (LockGatewaySpool(spool)) {
    case SpoolLock::kBusy:
      StatusLine(Concat("Another run holds the gateway spool ", spool, "."),
                 LineKind::kWait);
      NoteRunFailure(kRunSpoolBusy);
      dos::Terminate(RunExitStatus());
    case SpoolLock::kCannotLock:
      StatusLine(Concat("The gateway spool ", spool,
                        " cannot be locked; other runs are not kept off it."),
                 LineKind::kWait);
      return;
    case SpoolLock::kHeld:
    case SpoolLock::kNoFolder:
      return;
  }
}

// Someone else's file under the pair record's name keeps every received
// job where it is; each is named, as a pass names a job that waits.
void KeepReceivedJobs(const Converter& converter, const RunValues& run) {
  if (converter.received_jobs == nullptr) return;
  const FullPath pattern = converter.received_jobs(run);
  const FullName dir = DirPart(pattern);
  dos::Search search;
  for (int code = dos::FindFirst(pattern, 0, &search); code == 0;
       code = dos::FindNext(&search)) {
    const FullPath execute_path = Concat(dir, search.found.name);
    StatusLine(Concat(execute_path, " waits: ", run.gateway_inbound_dir,
                      kPairRecordName, " is no record of ours"),
               LineKind::kWait);
    ListFile(execute_path, "", &search.found);
    CountWaiting(WaitReason::kForeignRecord);
  }
}

// Loads TW.CFG from the run's configuration folder and keeps the fields
// the converters use; the record itself is gone once they are decoded.
uint16_t ReadConfig(RunValues& run, WorkText& why) {
  GatewayConfig record;
  const uint16_t error = LoadConfig(run.config_dir, record, &why);
  if (error == 0) run.config = DecodeConfig(record);
  return error;
}

}  // namespace

bool RunsInbound(RunMode mode) {
  return mode == kBothPasses || mode == kInboundOnly;
}

bool RunsOutbound(RunMode mode) {
  return mode == kBothPasses || mode == kOutboundOnly;
}

RunMode ParseRunMode(std::string_view first_word) {
  const WorkText word = UpperText(first_word);
  RunMode mode = kBothPasses;
  if (word == "TOSS") mode = kInboundOnly;
  if (word == "SCAN") mode = kOutboundOnly;
  return mode;
}

FileName SystemDirName(std::string_view system_name) {
  return DosFileName(LeftChars(system_name, 7));
}

void BuildWorkingDirs(RunValues& run) {
  const ConfigValues& config = run.config;
  run.gateway_inbound_dir =
      SystemDir(config.gateway_spool_dir, config.remote_system_name);
  run.gateway_outbound_dir =
      SystemDir(config.gateway_spool_dir, config.local_system_name);
  run.transport_system_dir =
      SystemDir(config.transport_spool_dir, config.remote_system_name);
  run.transport_inbound_dir = FullName(Concat(run.transport_system_dir, "X\\"));
}

PairSources FxPairSources(const RunValues& run) {
  return {{run.transport_system_dir}, {run.transport_system_dir}};
}

PairSources UupcPairSources(const RunValues& run) {
  const FullName system_files = UpperText(
      Concat(run.config.transport_spool_dir,
             LeftChars(run.config.remote_system_name, 8), "\\"));
  return {{system_files, true}, {run.transport_inbound_dir}};
}

void RunConverter(const Converter& converter, RunValues& run, int argc,
                  char** argv) {
  dos::ConsoleInit(true);
  if (converter.start_up != nullptr) converter.start_up();
  dos::IgnoreBreakKey();
  dos::IgnoreBrokenPipe();

  const std::string own_path = dos::OwnPath();
  run.config_dir = FindConfigDir(own_path, true);
  WorkText config_fault;
  run.config_error = ReadConfig(run, config_fault);

  ShowTitle(converter.title);
  OpenStatusWindow();
  if (run.config_error != 0) {
    // The gateway's own line stands alone, as log watchers know it.
    StatusLine("Error in the configuration. Aborting.", LineKind::kFailure);
    StatusLine(Concat(run.config_dir, "TW.CFG ", config_fault),
               LineKind::kFailure);
    dos::Terminate(kRunConfigError);
  }

  // A run that reads its TW.CFG ends its transcript with what it did.
  dos::AddExitProc(WriteSummary);
  const RunWords words = ReadRunWords(argc, argv);
  if (words.dry_run) {
    StartDryRun();
    StartListing(words.json ? ListingForm::kJson : ListingForm::kLines,
                 converter.program, run.config.remote_system_name);
  }
  run.run_mode = ParseRunMode(words.mode_word);
  if (converter.settle_mode != nullptr) {
    run.run_mode = converter.settle_mode(own_path, run.run_mode);
  }
  BuildWorkingDirs(run);

  // A pair that a run cut short is finished, or undone, before anything
  // else; whichever passes run. Both wait until no other run of either
  // converter is at work on the spool. Someone else's file under the
  // record's name keeps every pair out of that folder, and a sysop has to
  // look at it.
  RecordState record = RecordState::kClear;
  if (RunsInbound(run.run_mode) || RunsOutbound(run.run_mode)) {
    TakeGatewaySpool(run.config.gateway_spool_dir);
    const PairSources sources = converter.pair_sources != nullptr
                                    ? converter.pair_sources(run)
                                    : PairSources();
    record = DryRun() ? LookAtPairRecord(run.gateway_inbound_dir, sources)
                      : RecoverPairMove(run.gateway_inbound_dir, sources);
  }
  if (record == RecordState::kWaiting && DryRun()) {
    StatusLine(Concat("A real run first settles ", run.gateway_inbound_dir,
                      kPairRecordName,
                      ", the pairs an earlier run left half moved"),
               LineKind::kWait);
  }
  if (record == RecordState::kForeign) {
    TellForeignRecord(run.gateway_inbound_dir);
  }
  if (RunsInbound(run.run_mode)) {
    ListPass(JobWay::kIn, run.gateway_inbound_dir);
    if (record == RecordState::kForeign) {
      KeepReceivedJobs(converter, run);
    } else if (converter.inbound_pass != nullptr) {
      converter.inbound_pass(run);
    }
  }
  if (RunsOutbound(run.run_mode) && converter.outbound_pass != nullptr) {
    ListPass(JobWay::kOut, run.gateway_outbound_dir);
    converter.outbound_pass(run);
  }
  dos::Terminate(RunExitStatus());
}
