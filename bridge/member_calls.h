// How the bridge reaches IO's members by name. The bridge never lists members itself: it hands
// the page's member name, access and arguments to this seam, which resolves them through IO's
// member table and applies the automation conversion rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/automation/io.h"
#include "core/automation/variant.h"

namespace brisken::bridge {

enum class Access {
  kCall,  // a method, or a property read with arguments (TheCountOf "Photos")
  kGet,
  kSet,  // the value is the last argument
};

struct CallReply {
  bool ok = false;
  automation::Variant result;
  std::vector<automation::Variant> out_args;  // every argument after the call, for by-ref outputs
  std::string error;                          // why the call failed, for the page
};

class MemberCalls {
 public:
  virtual ~MemberCalls() = default;
  virtual CallReply Invoke(automation::IO& io, const std::string& member, Access access,
                           const std::vector<automation::Variant>& args) = 0;
};

// The calls through IO's member table.
std::unique_ptr<MemberCalls> MakeMemberCalls();

}  // namespace brisken::bridge
