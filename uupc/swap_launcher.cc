#include "uupc/swap_launcher.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "common/file_ops.h"
#include "common/fatal_error.h"
#include "common/path_helpers.h"
#include "common/run_status.h"
#include "common/run_tally.h"
#include "common/spool_lock.h"
#include "common/status_screen.h"
#include "platform/arena.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_process.h"
#include "platform/dos_system.h"
#include "platform/expanded_memory.h"
#include "platform/layer_settings.h"

namespace {

constexpr std::string_view kSwapFileName = "SWAP.$$$";
constexpr std::size_t kFilePiece = 32768;


// What the swap file holds before the image: which launch wrote it, and a
// checksum of the image, so that an image another process wrote, or one
// changed while out, is never taken for this one. Host byte order.
struct SwapHeader {
  char mark[8] = {'T', 'W', 'S', 'W', 'A', 'P', '0', '1'};
  uint32_t image_size = 0;
  uint32_t process = 0;
  uint64_t token = 0;
  uint64_t checksum = 0;
};
static_assert(sizeof(SwapHeader) == kSwapHeaderBytes);

// The state itself is in the arena; only where it is stays resident.
SwapState* state = nullptr;
// Where the host keeps the page frame that state->ems_frame names.
unsigned char* frame_memory = nullptr;
// Why the last setup found no room, and for which file; outside the arena,
// which a failed setup leaves in place anyway.
int setup_error = 0;
FullName setup_file;

// What SwapRun needs while the arena, and with it the state, is gone.
struct WorkArea {
  int32_t image_size = 0;
  uint16_t ems_handle = 0;
  unsigned char* ems_frame = nullptr;
  dos::File swap_file_handle;
  bool to_ems = false;
  bool to_file = false;
  uint16_t result = 0;
  Text<63> program_path;
  Text<126> command_tail;
  SwapHeader header;  // as written to the swap file
};
WorkArea work;

// FNV-1a over 8-byte words, then the bytes that are left; `hash` carries
// it from one piece to the next, pieces but the last being whole words.
uint64_t Checksum(uint64_t hash, const unsigned char* bytes, std::size_t count) {
  constexpr uint64_t kPrime = 0x100000001b3;
  std::size_t done = 0;
  for (; done + 8 <= count; done += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + done, 8);
    hash = (hash ^ word) * kPrime;
  }
  for (; done < count; ++done) hash = (hash ^ bytes[done]) * kPrime;
  return hash;
}
constexpr uint64_t kChecksumStart = 0xcbf29ce484222325;

// This launch's mark: the process and the moment, which no other launch on
// the host shares.
uint64_t LaunchToken() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
         (static_cast<uint64_t>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(steady)
                  .count())
          << 1);
}

// The arena's used part; an image too large to count is none at all.
int32_t ImageBytes() {
  const std::size_t used = dos::ArenaUsed();
  if (used > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    return 0;
  }
  return static_cast<int32_t>(used);
}

// The length of the piece of the image that starts at `done`: `piece`, or
// what is left when that is less.
std::size_t Chunk(int64_t done, std::size_t piece) {
  return static_cast<std::size_t>(
      std::min<int64_t>(static_cast<int64_t>(piece), work.image_size - done));
}

bool EmsPresent() {
  dos::File device;
  if (dos::OpenFile("EMMXXXX0", dos::kOpenReadWrite, &device) != 0) {
    return false;
  }
  dos::CloseFile(&device);
  return true;
}

// Expanded memory for the image: pages and a frame to see them through.
bool ReserveEms() {
  const int64_t pages = (state->image_size + int64_t{dos::kEmsPageSize} - 1) /
                        int64_t{dos::kEmsPageSize};
  if (pages > std::numeric_limits<uint16_t>::max()) return false;
  uint16_t handle = 0;
  if (dos::EmsAllocatePages(static_cast<uint16_t>(pages), &handle) !=
      dos::kEmsOk) {
    return false;
  }
  state->ems_handle = handle;
  state->ems_held = true;
  uint16_t segment = 0;
  if (dos::EmsGetPageFrame(&segment, &frame_memory) == dos::kEmsOk) {
    state->ems_frame = segment;
    return true;
  }
  dos::EmsDeallocatePages(handle);
  state->ems_held = false;
  return false;
}

bool ReserveSwapFile(std::string_view name) {
  state->swap_file_name = name;
  setup_file = name;
  // The swap folder's own: a file system mounted there has its own room.
  const std::size_t folder_end = name.find_last_of("\\:");
  const int64_t free_bytes = dos::FolderFreeBytes(
      folder_end == std::string_view::npos ? std::string_view()
                                           : name.substr(0, folder_end + 1));
  if (free_bytes <= state->image_size + int64_t{kSwapHeaderBytes}) {
    setup_error = dos::kDiskWriteError;
    return false;
  }
  // A swap file another run holds has that run's image in it: it is waited
  // for, as long as a run waits for another's spool, and never emptied.
  const int wait_ms = dos::LockWaitSetting().value_or(kDefaultSpoolWaitMs);
  dos::File file;
  if (const int code = dos::TakeOverFile(state->swap_file_name,
                                         dos::kHidden | dos::kSystem, wait_ms,
                                         &file);
      code != 0) {
    setup_error = code;
    return false;
  }
  state->swap_file_handle = file;
  state->swap_file_held = true;
  return true;
}

bool SaveToEms(const unsigned char* image) {
  dos::EmsSavePageMap(work.ems_handle);
  bool saved = true;
  uint16_t page = 0;
  for (int64_t done = 0; done < work.image_size;
       done += dos::kEmsPageSize, ++page) {
    if (dos::EmsMapHandlePage(work.ems_handle, page, 0) != dos::kEmsOk) {
      saved = false;
      break;
    }
    std::memcpy(work.ems_frame, image + done, Chunk(done, dos::kEmsPageSize));
  }
  // Put back even after a failure, so that the pages can be released.
  dos::EmsRestorePageMap(work.ems_handle);
  return saved;
}

// A write that fails, or writes less, leaves no swap file to run the child
// with: 0, or why.
int WriteWhole(dos::File* file, const void* data, std::size_t count) {
  std::size_t written = 0;
  const int code = dos::WriteFile(file, data, count, &written);
  return code != 0 ? code : written != count ? dos::kDiskWriteError : 0;
}

// A swap file that cannot take the image is one that cannot be made: the
// lookup says so as for one refused at the start.
bool SaveToFile(const unsigned char* image) {
  dos::File& file = work.swap_file_handle;
  const auto refused = [](int code) {
    setup_error = code;
    return false;
  };
  work.header.image_size = static_cast<uint32_t>(work.image_size);
  work.header.process = dos::ProcessId();
  work.header.token = LaunchToken();
  work.header.checksum =
      Checksum(kChecksumStart, image, static_cast<std::size_t>(work.image_size));
  if (const int code = dos::SeekFile(&file, 0); code != 0) {
    return refused(code);
  }
  if (const int code = WriteWhole(&file, &work.header, sizeof work.header);
      code != 0) {
    return refused(code);
  }
  for (int64_t done = 0; done < work.image_size; done += kFilePiece) {
    if (const int code = WriteWhole(&file, image + done, Chunk(done, kFilePiece));
        code != 0) {
      return refused(code);
    }
  }
  // Closing a duplicate commits the contents while the file stays open.
  dos::File copy;
  if (dos::DuplicateFile(file, &copy) == 0) dos::CloseFile(&copy);
  return true;
}

// The image did not come home whole, and with it went the run's state: the
// end-of-program procedures, which would use it, do not run. The line and
// the summary need none of it; a screen that fails meanwhile ends nothing
// before them.
[[noreturn]] void EndWithoutImage(RunStatus status, std::string_view why) {
  BeginCommit();
  NoteRunFailure(status);
  StatusLine(Concat(why, "; the run stops"), LineKind::kWait);
  WriteSummary();
  dos::TerminateNow(status);
}

void RestoreFromEms(unsigned char* image) {
  dos::EmsSavePageMap(work.ems_handle);
  uint16_t page = 0;
  for (int64_t done = 0; done < work.image_size;
       done += dos::kEmsPageSize, ++page) {
    if (dos::EmsMapHandlePage(work.ems_handle, page, 0) != dos::kEmsOk) {
      EndWithoutImage(kRunPageLost,
                      "The memory image cannot be mapped back from expanded "
                      "memory");
    }
    std::memcpy(image + done, work.ems_frame, Chunk(done, dos::kEmsPageSize));
  }
  dos::EmsRestorePageMap(work.ems_handle);
}

[[noreturn]] void SwapFileLost() {
  EndWithoutImage(kRunSwapFileLost, "The memory image came back changed");
}

// The image comes home only as it went out: the header this launch wrote,
// then the bytes its checksum was made of; anything else ends the program
// before a byte of it is used.
void RestoreFromFile(unsigned char* image) {
  dos::File& file = work.swap_file_handle;
  SwapHeader header;
  std::size_t header_got = 0;
  if (dos::SeekFile(&file, 0) != 0 ||
      dos::ReadFile(&file, &header, sizeof header, &header_got) != 0 ||
      header_got != sizeof header ||
      std::memcmp(&header, &work.header, sizeof header) != 0) {
    SwapFileLost();
  }
  uint64_t checksum = kChecksumStart;
  for (int64_t done = 0; done < work.image_size; done += kFilePiece) {
    const std::size_t count = Chunk(done, kFilePiece);
    std::size_t got = 0;
    if (dos::ReadFile(&file, image + done, count, &got) != 0 || got != count) {
      SwapFileLost();
    }
    checksum = Checksum(checksum, image + done, count);
  }
  if (checksum != work.header.checksum) SwapFileLost();
}

// The current folder in full, so that no call on the swap file has to find
// out where that is; empty, for the bare name, where it is not known or the
// swap file's full name would not fit.
FullName CurrentFolder() {
  const std::string folder = dos::CurrentDirectory();
  const std::size_t backslash = !folder.empty() && folder.back() == '\\' ? 0 : 1;
  if (folder.empty() ||
      folder.size() + backslash + kSwapFileName.size() > FullName::kCapacity) {
    return FullName();
  }
  return FullName(folder);
}

}  // namespace

void SwapStartUp() {
  if (state != nullptr) return;
  state = dos::ArenaNew<SwapState>();
  if (state != nullptr) dos::AddExitProc(SwapExitHook);
}

bool SwapExec(bool swap, bool use_ems, std::string_view swap_dir,
              std::string_view program_path, std::string_view command_tail,
              uint8_t& error_code, uint16_t& exit_code) {
  const FullPath program(program_path);
  const FullPath tail(command_tail);
  // The host's form of handing the child the system's interrupt handlers:
  // the child starts with the break signals at their defaults while this
  // program goes on ignoring them, which ExecuteProgram sees to.
  if (!swap) {
    const FullName path(program);
    const Text<126> child_tail(tail);
    error_code = static_cast<uint8_t>(dos::ExecuteProgram(path, child_tail));
    exit_code = dos::ChildReturnWord();
    return error_code == 0;
  }
  if (state == nullptr) return false;
  state->ems_allowed = use_ems;
  FullName dir(swap_dir);
  if (swap_dir.empty() || !DirExists(dir)) dir = CurrentFolder();
  dir = AddBackslash(dir);
  if (!SwapSetup(Concat(dir, kSwapFileName))) return false;
  const uint16_t result = SwapRun(program, tail);
  error_code = static_cast<uint8_t>(result & 0xFF);
  exit_code = dos::ChildReturnWord();
  SwapShutdown();
  return result == 0;
}

bool SwapSetup(std::string_view swap_file_name) {
  setup_error = 0;
  if (state == nullptr || state->ems_held || state->swap_file_held) {
    return false;
  }
  // Cut, the name would be that of some other file.
  if (swap_file_name.size() > decltype(state->swap_file_name)::kCapacity) {
    setup_error = dos::kPathNotFound;
    setup_file = swap_file_name.substr(0, FullName::kCapacity);
    return false;
  }
  state->image_size = ImageBytes();
  if (state->image_size <= 0) return false;
  if (state->ems_allowed && EmsPresent() && ReserveEms()) return true;
  return ReserveSwapFile(swap_file_name);
}

int SwapSetupError(FullName* swap_file) {
  *swap_file = setup_file;
  return setup_error;
}

uint16_t SwapRun(std::string_view program_path, std::string_view command_tail) {
  work = WorkArea();
  work.result = 1;
  if (state == nullptr) return work.result;
  work.image_size = state->image_size;
  work.ems_handle = state->ems_handle;
  work.ems_frame = frame_memory;
  work.swap_file_handle = state->swap_file_handle;
  work.to_ems = state->ems_held;
  work.to_file = state->swap_file_held;
  work.program_path = program_path;
  work.command_tail = command_tail;

  unsigned char* image = dos::ArenaBase();
  const bool saved =
      (work.to_ems && SaveToEms(image)) || (work.to_file && SaveToFile(image));
  if (!saved) return work.result;
  // From here until the image is home the arena, and everything the caller
  // passed that lay in it, is gone: only the work area is used.
  if (dos::ArenaRelease() != 0) return work.result;
  work.result = static_cast<uint16_t>(
      dos::ExecuteProgram(work.program_path, work.command_tail));
  if (dos::ArenaReclaim() != 0) {
    EndWithoutImage(kRunMemoryLost, "The program's memory cannot be taken back");
  }
  if (work.to_ems) {
    RestoreFromEms(image);
  } else {
    RestoreFromFile(image);
  }
  return work.result;
}

void SwapShutdown() {
  if (state == nullptr) return;
  if (state->ems_held) {
    dos::EmsDeallocatePages(state->ems_handle);
    state->ems_held = false;
  } else if (state->swap_file_held) {
    // Erased while still held, so that a run waiting for it makes its own
    // rather than take over a file about to go. Its attributes are cleared
    // only where they keep it.
    if (dos::EraseFile(state->swap_file_name) != 0) {
      dos::SetAttributes(state->swap_file_name, 0);
      dos::EraseFile(state->swap_file_name);
    }
    dos::CloseFile(&state->swap_file_handle);
    state->swap_file_held = false;
  }
}

void SwapExitHook() {
  // The chain takes each procedure off before running it, so the ones
  // registered before this hook still run after it.
  SwapShutdown();
}
