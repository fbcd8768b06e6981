// Runs a child program with the program's image out of the way: the image
// (the arena's used part, which holds the working state) goes to expanded
// memory when that is allowed and present, else to the hidden swap file
// "SWAP.$$$"; the arena's memory goes back to the host while the child
// runs, and afterwards the image is read back byte for byte.
//
// The swap file belongs to the run that holds it: it is locked while the
// image is out, another run waits for it (TWLOCK_WAIT, as for a spool) and
// never empties it, and it holds a header before the image that tells
// which launch wrote it and a checksum of the image.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "platform/dos_files.h"

// The swap file is the header and the image, so this much larger.
inline constexpr int32_t kSwapHeaderBytes = 32;

// The launcher's state. It lives in the arena, so it is part of the image
// and travels with it. At most one of ems_held and swap_file_held is set,
// and neither between launches.
struct SwapState {
  bool ems_allowed = false;
  int32_t image_size = 0;
  bool ems_held = false;
  bool swap_file_held = false;
  uint16_t ems_handle = 0;
  uint16_t ems_frame = 0;      // segment of the page frame
  dos::File swap_file_handle;  // the open swap file
  FullName swap_file_name;
};

// Places the launcher's state in the arena, which the program has reserved,
// and puts SwapExitHook at the head of the end-of-program chain; once per
// process. Without room for the state every swapped launch is refused.
void SwapStartUp();

// Runs `program_path` with `command_tail`. With `swap` the image is moved
// out first (to expanded memory only when `use_ems`), the swap file going
// into `swap_dir`, or the current directory when that does not exist.
// `error_code` is 0 when the child ran, else why not; `exit_code` is the
// child's return word (low byte its exit code, high byte how it ended).
// True when the child ran. When nothing can hold the image the child does
// not run and both codes are left as they were.
bool SwapExec(bool swap, bool use_ems, std::string_view swap_dir,
              std::string_view program_path, std::string_view command_tail,
              uint8_t& error_code, uint16_t& exit_code);

// Reserves room for the image: expanded-memory pages, or the swap file
// `swap_file_name` created (or taken over once no other run holds it)
// hidden and system in a folder with more free space than header and
// image. False when neither can be had, when something is
// held already, or when the name is longer than a full name.
bool SwapSetup(std::string_view swap_file_name);
// Why the last SwapSetup found no room for the image: 0, or the DOS error
// that kept the swap file `*swap_file` from being made (101 where its drive
// has too little free space, 3 where its name is too long).
int SwapSetupError(FullName* swap_file);
// Saves the image where SwapSetup made room, gives the arena's memory
// back, runs the child, takes the memory back and reads the image home.
// 0 when the child ran, 1 when the image could not be moved out, else the
// code why the child did not start; a swap file that cannot take the
// whole image counts as one SwapSetup could not make (SwapSetupError says
// why). Ends the process with a line and the run's summary, but without
// the end-of-program procedures, which would use the lost image, with 253
// (a page cannot be mapped), 254 (the swap file cannot be read back in
// full, or holds another header or an image of another checksum than the
// launch wrote) or 255 (the memory cannot be taken back).
uint16_t SwapRun(std::string_view program_path, std::string_view command_tail);
// Gives back what SwapSetup reserved: the pages, or the swap file, which is
// closed and deleted. Failures are ignored.
void SwapShutdown();
// The end-of-program procedure: SwapShutdown.
void SwapExitHook();
