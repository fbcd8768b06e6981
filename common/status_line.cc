#include "common/status_line.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/job_listing.h"
#include "platform/dos_console.h"
#include "platform/dos_system.h"

namespace {

ClockText ClockTextOf(dos::TimeOfDay time) {
  ClockText text = TwoDigits(static_cast<uint16_t>(time.hour));
  text += ':';
  text += TwoDigits(static_cast<uint16_t>(time.minute));
  text += ':';
  text += TwoDigits(static_cast<uint16_t>(time.second));
  return text;
}

}  // namespace

void WriteStatusLine(std::string_view message, LineKind kind,
                     void (*check)(int code)) {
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
  check(dos::ConsoleWrite(text));
  check(dos::ConsoleWrite("\r\n"));
  dos::ConsoleTranscript(text, PriorityOf(kind));
  check(ListLine(text, message));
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
