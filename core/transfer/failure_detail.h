// The reason a transfer failed, in one line a user or a page can act on. The message boxes keep
// the poster's own texts ("InternetConnect failed, error 12029"); the reason says the same in words
// first and keeps the number at the end ("cannot connect to 127.0.0.1:1: connection refused
// (12029)").
#pragma once

#include <string>

namespace brisken::transfer {

// A poster error text in words, naming server; any other text is returned as it is.
std::string PosterErrorInWords(const std::string& error, const std::string& server);

// A message box text as one line: blank lines dropped, the "Action: " of a step's report left out,
// poster errors in words, the lines joined with ": ".
std::string FailureDetail(const std::string& box_text, const std::string& server);

}  // namespace brisken::transfer
