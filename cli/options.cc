// The command line checked against the command table before a command runs.
#include <algorithm>

#include "cli/command.h"

namespace brisken::cli {
namespace {

// Counts the insertions, deletions and substitutions that turn a into b, keeping one row of the
// table instead of all of it. "foto" to "photo" gives 2: f becomes p, and h is inserted.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's value at j - 1, which the substitution case needs after row[j - 1]
    // has been overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Returns a pointer into the command's own option table. CheckArguments compares these addresses
// to recognise an option it has met before.
const Option* FindOption(const Command& command, const std::string& name) {
  for (const Option& o : command.options)
    if (name == o.name) return &o;
  return nullptr;
}

// A lone "-" is an operand, not an option.
bool LooksLikeOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

// Allows two edits, or a third of the word's length when that is more: a 5-letter word may differ
// by 2, a 12-letter word by 4. On a tie the earlier candidate wins. An empty result means that
// nothing was close enough.
std::string ClosestMatch(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  size_t best_distance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& c : candidates) {
    const size_t d = EditDistance(word, c);
    if (d < best_distance) best_distance = d, best = c;
  }
  return best;
}

// Walks the words once without changing them, then checks what can be known only at the end:
// missing required options and the operand count. *error is written just before each false return.
bool CheckArguments(const Command& command, const std::vector<std::string>& args,
                    std::string* error) {
  std::vector<const Option*> seen;
  int operands = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!LooksLikeOption(word)) {
      ++operands;
      continue;
    }
    const Option* option = FindOption(command, word);
    if (option == nullptr) {
      std::vector<std::string> names;
      for (const Option& o : command.options) names.push_back(o.name);
      const std::string near = ClosestMatch(word, names);
      *error = "unknown option " + word +
               (near.empty() ? " for '" + std::string(command.name) + "'"
                             : "; did you mean " + near + "?");
      return false;
    }
    if (option->use != Option::kRepeated &&
        std::find(seen.begin(), seen.end(), option) != seen.end()) {
      *error = "option " + word + " given twice";
      return false;
    }
    seen.push_back(option);
    if (option->value == nullptr) continue;
    // A following word that names one of this command's options means the value was forgotten, as
    // in "--server --page x". Other words starting with a dash are accepted as values, so "--body
    // -1" passes.
    if (i + 1 == args.size() || FindOption(command, args[i + 1]) != nullptr) {
      *error = "option " + word + " needs a value (" + option->value + ")";
      return false;
    }
    // Steps over the value so that it is neither counted as an operand nor looked up as an option.
    ++i;
  }
  for (const Option& o : command.options) {
    if (o.use == Option::kRequired && std::find(seen.begin(), seen.end(), &o) == seen.end()) {
      *error = std::string("missing option ") + o.name + " " + o.value;
      return false;
    }
  }
  if (operands < command.min_operands) {
    *error = "'" + std::string(command.name) + "' needs " + command.operands;
    return false;
  }
  // A negative max_operands means there is no upper limit.
  if (command.max_operands >= 0 && operands > command.max_operands) {
    *error = "too many arguments for '" + std::string(command.name) + "'";
    return false;
  }
  return true;
}

// Erases the name and its value together, which shifts later words down. A name in last place has
// no value: it yields nullopt and stays in args, where a caller's test for leftover words will
// find it.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  std::string value = *(it + 1);
  args.erase(it, it + 2);
  return value;
}

// Each round erases one pair, so the loop ends, and the values keep their command-line order.
std::vector<std::string> TakeAll(std::vector<std::string>& args, const std::string& name) {
  std::vector<std::string> values;
  while (auto value = TakeOption(args, name)) values.push_back(*value);
  return values;
}

// Removes the first occurrence only; a repeated flag leaves its second copy in args.
bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

}  // namespace brisken::cli
