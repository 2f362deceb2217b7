// Reading what the component left after a post.
#include "core/transfer/poster_calls.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/scripted_poster.h"

namespace brisken::transfer {
namespace {

// Leaves the stack below the caller full of non-zero bytes, the way earlier calls leave it.
[[gnu::noinline]] void ScribbleStack() {
  volatile char junk[8192];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 'Z';
}

[[gnu::noinline]] std::string ErrorAfterScribble(pellam::IAsyncCtl* ctl) {
  ScribbleStack();
  return ErrorMessageOf(ctl);
}

TEST(PosterCallsTest, ErrorTextIsEmptyWhenTheComponentWritesNone) {
  testing::ScriptedPoster poster;
  poster.silent_error_text = true;
  std::string message;
  AsyncCtlRef ctl(poster.Create(&message));
  ASSERT_NE(ctl.get(), nullptr);
  EXPECT_EQ(ErrorAfterScribble(ctl.get()), "");

  poster.silent_error_text = false;
  poster.Answer("/p", "Status:SUCCESS\t");
  EXPECT_EQ(PerformPostOn(ctl.get(), {"host", "/p", false, "body", nullptr}), kNoError);
  int32_t total = 0;
  EXPECT_EQ(KeptReply(ctl.get(), &total), "Status:SUCCESS\t");
  EXPECT_EQ(total, 15);
}

}  // namespace
}  // namespace brisken::transfer
