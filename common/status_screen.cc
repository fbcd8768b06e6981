#include "common/status_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/fatal_error.h"
#include "common/job_listing.h"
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

ClockText ClockTextOf(dos::TimeOfDay time) {
  ClockText text = TwoDigits(static_cast<uint16_t>(time.hour));
  text += ':';
  text += TwoDigits(static_cast<uint16_t>(time.minute));
  text += ':';
  text += TwoDigits(static_cast<uint16_t>(time.second));
  return text;
}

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
  // Put together in place: a line is written for every file moved.
  char line[WorkText::kCapacity];
  const ClockText time = TimeText();
  std::memcpy(line, time.View().data(), time.Size());
  std::size_t size = time.Size();
  line[size++] = ' ';
  line[size++] = ' ';
  const std::size_t shown = std::min(message.size(), sizeof line - size);
  std::memcpy(line + size, message.data(), shown);
  const std::string_view text(line, size + shown);
  Show(text);
  Show("\r\n");
  dos::ConsoleTranscript(text, PriorityOf(kind));
  CheckScreen(ListLine(text, message));
}

ClockText TimeText() {
  // Put together once a second: the lines of a second share it.
  static dos::TimeOfDay shown;
  static ClockText text = ClockTextOf(shown);
  const dos::TimeOfDay now = dos::LocalTime();
  if (now.second != shown.second || now.minute != shown.minute ||
      now.hour != shown.hour) {
    text = ClockTextOf(now);
    shown = now;
  }
  return text;
}

ClockText TwoDigits(uint16_t value) {
  // Each status line shows three of these.
  if (value < 100) {
    const char digits[] = {static_cast<char>('0' + value / 10),
                           static_cast<char>('0' + value % 10)};
    return ClockText(std::string_view(digits, sizeof digits));
  }
  return ClockText(std::to_string(value));
}
