// The one-line reason of a failed transfer, as the page and --json get it.
#include "core/transfer/failure_detail.h"

#include <gtest/gtest.h>

namespace brisken::transfer {
namespace {

// The failed call becomes a phrase, the server follows, then the reason, with the number in
// brackets: InternetConnect with 12029 gives "cannot connect to", the server, "connection refused
// (12029)". A number without known words, such as 99999, still shows as "error (99999)", and a
// leading "Append Error: " is kept. Text whose code is no number, such as "error x", stays
// unchanged.
TEST(FailureDetailTest, PosterErrorsInWordsWithTheNumberLast) {
  struct Case {
    const char* error;
    const char* words;
  } cases[] = {
      {"InternetConnect failed, error 12029",
       "cannot connect to 127.0.0.1:1: connection refused (12029)"},
      {"InternetConnect failed, error 12007",
       "cannot connect to 127.0.0.1:1: host name not found (12007)"},
      {"InternetConnect failed, error 12045",
       "cannot connect to 127.0.0.1:1: the server's certificate is not trusted (12045)"},
      {"InternetWriteFile failed, error 38",
       "sending to 127.0.0.1:1: the file being sent became shorter (38)"},
      {"HttpEndRequest failed, error 12152",
       "waiting for the answer of 127.0.0.1:1: the answer is not HTTP (12152)"},
      {"InternetReadFileEx timeout",
       "reading the answer of 127.0.0.1:1: no answer for too long (timeout)"},
      {"InternetConnect failed, error 99999", "cannot connect to 127.0.0.1:1: error (99999)"},
      {"Append Error: InternetWriteFile failed, error 12031",
       "Append Error: sending to 127.0.0.1:1: connection reset (12031)"},
      {"Cannot open file", "cannot open the file to send"},
      // Not the poster's: as it is.
      {"Read Error: Assignment not found: {A}", "Read Error: Assignment not found: {A}"},
      {"InternetConnect failed, error x", "InternetConnect failed, error x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PosterErrorInWords(c.error, "127.0.0.1:1"), c.words) << c.error;
}

TEST(FailureDetailTest, ABoxTextBecomesOneLine) {
  // The "Action: " label and the closing line break go, the inner break turns into ": ", and the
  // second line is reworded like a bare poster error.
  EXPECT_EQ(
      FailureDetail("Action: Begin Transaction\r\nInternetConnect failed, error 12029\r\n", "h:1"),
      "Begin Transaction: cannot connect to h:1: connection refused (12029)");
  // The blank line leaves no empty piece in the result, and the "Error: " label is dropped.
  EXPECT_EQ(
      FailureDetail("Writing CCC assignment\r\n\r\nError: No such file or directory\r\n", "h"),
      "Writing CCC assignment: No such file or directory");
  EXPECT_EQ(FailureDetail("No EMS data exists for this assignment.", "h"),
            "No EMS data exists for this assignment.");
  // No text gives an empty reason, not a stray separator or server name.
  EXPECT_EQ(FailureDetail("", "h"), "");
}

}  // namespace
}  // namespace brisken::transfer
