#include "bridge/member_calls.h"

namespace brisken::bridge {
namespace {

class PendingTable : public MemberCalls {
 public:
  CallReply Invoke(automation::IO&, const std::string& member, Access,
                   const std::vector<automation::Variant>&) override {
    CallReply reply;
    reply.error = "unknown member '" + member + "'";
    return reply;
  }
};

}  // namespace

std::unique_ptr<MemberCalls> MakeMemberCalls() { return std::make_unique<PendingTable>(); }

}  // namespace brisken::bridge
