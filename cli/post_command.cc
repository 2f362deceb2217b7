// post: one request through the registered HTTP poster, for trying a server page by hand.
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/command.h"
#include "core/transfer/async_ctl_factory.h"
#include "core/transfer/failure_detail.h"
#include "core/transfer/poster_calls.h"
#include "core/transfer/poster_setup.h"
#include "core/transfer/reply_reader.h"

namespace brisken::cli {
// Sends one request and reports the poster's own ErrorMessage and ResultLength. The exit code is 0
// only when the error equals kNoError.
int RunPost(CommandContext& ctx) {
  auto server = TakeOption(ctx.args, "--server");
  auto page = TakeOption(ctx.args, "--page");
  auto body = TakeOption(ctx.args, "--body");
  auto file = TakeOption(ctx.args, "--file");
  const bool secure = TakeFlag(ctx.args, "--secure");
  // Everything known has been taken out of args by now, so any word left over is a usage error.
  if (!server || !page || !body || !ctx.args.empty()) return UsageError(ctx);
  transfer::AsyncCtlFactory* factory = transfer::PosterFactory(ctx.state->transfer);
  std::string message;
  transfer::AsyncCtlRef ctl(factory->Create(&message));
  if (ctl.get() == nullptr) {
    *ctx.err << "brisken-cli: cannot create the HTTP poster: " << message << " ("
             << transfer::PosterRegistrationHint() << ")\n";
    return 1;
  }
  // The file argument is a pointer into the local optional, or null without --file, so file has to
  // stay in scope through the call.
  const std::string error =
      transfer::PerformPostOn(ctl.get(), {*server, *page, secure, *body, file ? &*file : nullptr});
  int32_t length = 0;
  // The reply is copied into a string before CleanUp is called on the control. length can be
  // larger than the kept text, which is why the text output compares it with KeptReplyBytes.
  const std::string reply = transfer::KeptReply(ctl.get(), &length);
  ctl->CleanUp();

  if (ctx.json) {
    nlohmann::ordered_json j;
    j["ErrorMessage"] = error;
    j["ResultLength"] = length;
    if (error != transfer::kNoError) j["detail"] = transfer::PosterErrorInWords(error, *server);
    j["fields"] = nlohmann::ordered_json::array();
    // Positions count from 1. Each step passes the field and one separator: a field of 7 at
    // position 1 puts the next at 9. An empty field still moves pos by one, but is left out of the
    // output.
    int64_t pos = 1, field_length = 0;
    std::string key, value;
    while (transfer::NextField(reply, &pos, &field_length, &key, &value)) {
      if (field_length > 0) j["fields"].push_back({{"key", key}, {"value", value}});
      pos += field_length + 1;
    }
    *ctx.out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    *ctx.out << "ErrorMessage: " << error << "\n";
    if (length > transfer::KeptReplyBytes()) {
      *ctx.out << "(reply of " << length << " bytes; the first " << transfer::KeptReplyBytes()
               << " follow)\n";
    }
    *ctx.out << reply;
    if (!reply.empty() && reply.back() != '\n') *ctx.out << "\n";
  }
  // In JSON mode the same words are already in "detail".
  if (error != transfer::kNoError && !ctx.json)
    *ctx.err << "brisken-cli: " << transfer::PosterErrorInWords(error, *server) << "\n";
  return error == transfer::kNoError ? 0 : 1;
}

}  // namespace brisken::cli
