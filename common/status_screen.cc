#include "common/status_screen.h"

#include <string>

#include "common/fatal_error.h"
#include "platform/dos_console.h"
#include "platform/dos_system.h"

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

void StatusLine(std::string_view message) {
  WorkText line = TimeText();
  line += "  ";
  line += message;
  Show(line);
  Show("\r\n");
  dos::ConsoleTranscript(line, StatusPriority(message));
}

dos::LinePriority StatusPriority(std::string_view message) {
  if (message.starts_with("I/O error ") ||
      message.starts_with("Error in the configuration.") ||
      message.starts_with("No lookup is made") ||
      message.starts_with("No job moves") ||
      message.find(" failed") != std::string_view::npos ||
      message.find(" would fail: ") != std::string_view::npos) {
    return dos::LinePriority::kError;
  }
  if ((message.starts_with("Moving ") &&
       message.find(" back as ") == std::string_view::npos) ||
      message.starts_with("Would move ")) {
    return dos::LinePriority::kInfo;
  }
  return dos::LinePriority::kWarning;
}

ClockText TimeText() {
  const dos::TimeOfDay now = dos::LocalTime();
  ClockText text = TwoDigits(static_cast<uint16_t>(now.hour));
  text += ':';
  text += TwoDigits(static_cast<uint16_t>(now.minute));
  text += ':';
  text += TwoDigits(static_cast<uint16_t>(now.second));
  return text;
}

WorkText TwoDigits(uint16_t value) {
  // Each status line shows three of these.
  if (value < 100) {
    const char digits[] = {static_cast<char>('0' + value / 10),
                           static_cast<char>('0' + value % 10)};
    return WorkText(std::string_view(digits, sizeof digits));
  }
  return WorkText(std::to_string(value));
}
