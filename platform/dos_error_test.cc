#include "platform/dos_error.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorMeaningTest, NamesEveryNumberTheProgramsReport) {
  const struct {
    int code;
    const char* meaning;
  } cases[] = {
      {2, "File not found"},    {3, "Path not found"},
      {4, "Too many open files"}, {5, "Access denied"},
      {6, "Invalid handle"},    {8, "Not enough memory"},
      {11, "Invalid format"},    {15, "Invalid drive"},
      {17, "Not same device"},  {18, "No more files"},
      {32, "Sharing violation"}, {80, "File exists"},
      {100, "Disk read error"}, {101, "Disk write error"},
      {103, "File not open"},   {1, "Error"},
      {0, "Error"},             {255, "Error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::ErrorMeaning(c.code), c.meaning) << c.code;
  }
}

}  // namespace
