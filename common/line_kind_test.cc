#include "common/line_kind.h"

#include <gtest/gtest.h>

namespace {

// The journal's levels as sd-daemon numbers them: what "<3>", "<4>" and
// "<6>" before a line say, and what journalctl -p filters on.
TEST(LineKindTest, EachKindHasItsJournalLevel) {
  const struct {
    LineKind kind;
    int level;
  } cases[] = {{LineKind::kRoutine, 6},   // info
               {LineKind::kWait, 4},      // warning
               {LineKind::kFailure, 3}};  // error
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(PriorityOf(c.kind)), c.level)
        << static_cast<int>(c.kind);
  }
}

}  // namespace
