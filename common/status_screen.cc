#include "common/status_screen.h"

#include <string>

#include "common/fatal_error.h"
#include "common/status_line.h"
#include "common/text.h"
#include "platform/dos_console.h"

namespace {

constexpr int kLightCyan = 11;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
constexpr int kBlue = 1;
constexpr int kBlack = 0;

constexpr std::string_view kBanner =
    "  Tarnwick 0.14 - A Fidonet-Internet, Fidonet-Fidonet and Fax Gateway "
    "Package";
constexpr std::string_view kNotice =
    "  Copyright (C) The Tarnwick Gateway Project. All rights reserved.";

// The screen cannot really refuse a write; if it does, the run ends, but
// not in the middle of a job's commit.
void Show(std::string_view text) { CheckScreen(dos::ConsoleWrite(text)); }

// One full row of the box: a corner or edge, 78 fill characters, and the
// other one. The 80th character moves the output to the next row.
void BoxRow(char first, char fill, char last) {
  std::string row(dos::kScreenColumns, fill);
  row.front() = first;
  row.back() = last;
  Show(row);
}

}  // namespace

void ShowTitle(std::string_view title) {
  const WorkName shown(title);
  dos::SetTextAttribute(dos::StartAttribute() & 0x7F);
  dos::SetWindow(1, 1, dos::kScreenColumns, dos::kScreenRows);
  dos::ClearScreen();

  dos::SetTextColor(kLightCyan);
  dos::SetTextBackground(kBlue);
  BoxRow('\xC9', '\xCD', '\xBB');
  BoxRow('\xBA', ' ', '\xBA');
  BoxRow('\xBA', ' ', '\xBA');
  BoxRow('\xC8', '\xCD', '\xBC');

  dos::SetTextColor(kYellow);
  dos::GotoXY(2, 2);
  Show(kBanner);
  dos::GotoXY(2, 3);
  Show(kNotice);

  dos::SetTextColor(kWhite);
  dos::SetTextBackground(kBlack);
  dos::SetWindow(1, 5, dos::kScreenColumns, dos::kScreenRows);
  if (!shown.Empty()) Show(shown);
}

void OpenStatusWindow() {
  dos::SetWindow(1, 6, dos::kScreenColumns, dos::kScreenRows);
}

void StatusLine(std::string_view message, LineKind kind) {
  WriteStatusLine(message, kind, CheckScreen);
}
