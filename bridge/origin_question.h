// What the user is asked about a page whose origin is not on the allow-list, in every front end's
// question window: the caption, the question and the three answers with their "&" letters.
#pragma once

#include <string>

namespace brisken::bridge {

inline constexpr char kOriginQuestionCaption[] = "Brisken";
inline constexpr char kAllowCaption[] = "&Allow";
inline constexpr char kDenyCaption[] = "&Deny";
inline constexpr char kAlwaysAllowCaption[] = "Al&ways allow";

inline std::string OriginQuestion(const std::string& origin) {
  return "The web page at " + origin +
         " wants to use Brisken on this computer: read estimates, photos and documents and send "
         "them to its server.\n\nAllow it?";
}

}  // namespace brisken::bridge
