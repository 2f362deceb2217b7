/*
 * Finds a member in IO's table by name and kind of access, invokes it on a copy of the arguments
 * and turns the outcome into a result or an error text for the page. Lookup and invocation report
 * into the same outcome, so a single check covers both a failed lookup and a failed call.
 */
#include "core/automation/io_members.h"

#include "bridge/member_calls.h"

namespace brisken::bridge {
namespace {

using automation::CallError;
using automation::CallErrorText;

unsigned KindsFor(Access access) {
  switch (access) {
    case Access::kGet:
      return automation::kInvokeGet;
    case Access::kSet:
      return automation::kInvokePut;
    case Access::kCall:
      break;
  }
  return automation::kInvokeMethod | automation::kInvokeGet;
}

std::string Describe(const std::string& member, Access access,
                     const automation::CallOutcome& outcome, const automation::IOMember* found) {
  const std::string what = CallErrorText(outcome.error);
  switch (outcome.error) {
    case CallError::kUnknownName:
      return "IO has no member '" + member + "' (" + what + ")";
    case CallError::kMemberNotFound:
      return "'" + member + "' cannot be " +
             (access == Access::kSet   ? "set"
              : access == Access::kGet ? "read"
                                       : "called") +
             " (" + what + ")";
    // found is null after a failed lookup, so this case relies on the error coming only with a
    // member that was found.
    case CallError::kBadParamCount:
      return member + " takes " + std::to_string(found->params.size()) + " argument" +
             (found->params.size() == 1 ? "" : "s") + " (" + what + ")";
    default:
      break;
  }
  // bad_argument counts from 0 and is negative when no single argument is named; index 1 reads
  // "argument 2" to the page.
  if (outcome.bad_argument >= 0)
    return member + ": argument " + std::to_string(outcome.bad_argument + 1) + ": " + what;
  return member + ": " + what;
}

class TableCalls : public MemberCalls {
 public:
  CallReply Invoke(automation::IO& io, const std::string& member, Access access,
                   const std::vector<automation::Variant>& args) override {
    CallReply reply;
    automation::CallOutcome outcome;
    const automation::IOMember* found =
        automation::FindIOMember(member, KindsFor(access), &outcome.error);
    // The call may write outputs into its arguments, so it works on a copy and args stays
    // unchanged for the comparison below.
    std::vector<automation::Variant> in_out = args;
    if (found != nullptr) outcome = automation::InvokeIO(io, *found, in_out);
    if (!outcome.ok()) {
      reply.error = Describe(member, access, outcome, found);
      return reply;
    }
    reply.ok = true;
    reply.result = std::move(outcome.value);
    // One changed argument sends them all back; with none changed, out_args stays empty.
    if (in_out != args) reply.out_args = std::move(in_out);
    return reply;
  }
};

}  // namespace

std::unique_ptr<MemberCalls> MakeMemberCalls() { return std::make_unique<TableCalls>(); }

}  // namespace brisken::bridge
