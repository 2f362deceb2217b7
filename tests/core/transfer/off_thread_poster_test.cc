// Posts that run on a worker thread while the caller's thread keeps handling its events.
#include "core/transfer/off_thread_poster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/transfer/cls_comm.h"
#include "core/transfer/forwarding_async_ctl.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_poster.h"
#include "tests/support/temp_dir.h"

namespace brisken::transfer {
namespace {

// The caller's event loop, scripted: while a post is on its way the wait runs the test's events
// on the waiting thread, then sleeps until the post is done.
class ScriptedWait : public EventWait {
 public:
  std::vector<std::function<void()>> events;  // handled during the next wait

  std::unique_ptr<Waiting> Begin() override {
    class ScriptedWaiting : public Waiting {
     public:
      explicit ScriptedWaiting(ScriptedWait* owner) : owner_(owner) {}
      // Events run on the thread that called Wait, before it blocks. This is what lets an event
      // open the gate or try another post while the first is still out.
      void Wait() override {
        // The list is taken out before it runs, so a wait begun by one of the events would not run
        // them again. The clear is needed because a moved-from vector has no guaranteed content.
        std::vector<std::function<void()>> events = std::move(owner_->events);
        owner_->events.clear();
        for (const auto& event : events) event();
        std::unique_lock<std::mutex> lock(mu_);
        // The done_ test covers a post that finished while the events ran: its notification came
        // before anyone waited, but the flag remains.
        done_cv_.wait(lock, [&] { return done_; });
      }
      // Notifying under the lock keeps the waiter from returning, and this object from being
      // destroyed, while notify_all is still using the condition variable.
      void Done() override {
        std::lock_guard<std::mutex> lock(mu_);
        done_ = true;
        done_cv_.notify_all();
      }

     private:
      ScriptedWait* owner_;
      std::mutex mu_;
      std::condition_variable done_cv_;
      bool done_ = false;
    };
    return std::make_unique<ScriptedWaiting>(this);
  }
};

// Holds every post until the caller's thread opens it: a post made on the caller's thread would
// never see it open.
class Gate {
 public:
  // The gate stays open from then on. Later posts rely on this, as they may have no event left
  // that would open it.
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(mu_);
    post_thread = std::this_thread::get_id();
    // After 60 seconds the post goes on and timed_out is set, so a post made on the caller's
    // thread fails the test instead of hanging it.
    if (!cv_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; })) timed_out = true;
  }
  std::thread::id post_thread;
  bool timed_out = false;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Puts the gate in front of the inner factory's controls. Only the two Perform calls wait;
// everything else is forwarded directly.
class GatedFactory : public AsyncCtlFactory {
 public:
  GatedFactory(AsyncCtlFactory* inner, Gate* gate) : inner_(inner), gate_(gate) {}
  pellam::IAsyncCtl* Create(std::string* message) override {
    class GatedCtl : public ForwardingAsyncCtl {
     public:
      GatedCtl(pellam::IAsyncCtl* inner, Gate* gate) : ForwardingAsyncCtl(inner), gate_(gate) {}
      pellam::HResult PerformPost() override {
        gate_->Pass();
        return ForwardingAsyncCtl::PerformPost();
      }
      pellam::HResult PerformFilePost() override {
        gate_->Pass();
        return ForwardingAsyncCtl::PerformFilePost();
      }

     private:
      Gate* gate_;
    };
    pellam::IAsyncCtl* inner = inner_->Create(message);
    // A failed inner Create passes through as null, with the message the inner factory was given
    // to fill.
    return inner != nullptr ? new GatedCtl(inner, gate_) : nullptr;
  }

 private:
  AsyncCtlFactory* inner_;
  Gate* gate_;
};

constexpr char kPage[] = "/dataup/ReadAssignmentInfo.asp";
constexpr char kReply[] = "Status:SUCCESS\tClaimNumber:C-1";

class OffThreadPosterTest : public ::testing::Test {
 protected:
  OffThreadPosterTest() { scripted_.Answer(kPage, kReply); }
  clsComm Poster() {
    // The pump captures the fixture and not the local http, so it stays valid when the clsComm is
    // returned.
    clsComm http([this] { env_.ProcessPendingEvents(); }, &factory_);
    http.ServerName = "127.0.0.1:1";
    http.PostPage = kPage;
    return http;
  }

  testing::TempDir dir_;
  testing::FakeEnv env_{dir_.path()};
  testing::ScriptedPoster scripted_;
  Gate gate_;
  GatedFactory gated_{&scripted_, &gate_};
  ScriptedWait wait_;
  // A post passes from here through gated_ to scripted_. The members point at ones declared above
  // them, so this order builds each target first and destroys it last.
  OffThreadPosterFactory factory_{&gated_, &wait_};
};

TEST_F(OffThreadPosterTest, PostsRunOnAWorkerWhileTheCallerHandlesEvents) {
  for (const bool with_file : {false, true}) {
    SCOPED_TRACE(with_file ? "file post" : "text post");
    scripted_.posts.clear();
    bool in_flight_seen = false;
    // The flag is read before the gate opens, while the post cannot have finished.
    wait_.events = {[&] {
      in_flight_seen = factory_.post_in_flight();
      gate_.Open();
    }};
    clsComm http = Poster();
    // Set in both rounds, which also shows that a text post does not send the file.
    http.FileToSend = dir_.WriteFile("photo.jpg", "jpeg bytes");
    std::string message;
    const bool ok = with_file ? http.SendFile("{G}.jpg", &message, "{T}")
                              : http.SendData("AssignmentGUID:{A}", &message);
    ASSERT_TRUE(ok) << message;
    EXPECT_FALSE(gate_.timed_out);
    EXPECT_NE(gate_.post_thread, std::this_thread::get_id());
    EXPECT_TRUE(in_flight_seen);
    EXPECT_FALSE(factory_.post_in_flight());
    // What was set before the post and read after it went through the wrapper untouched.
    EXPECT_EQ(http.Response, kReply);
    ASSERT_EQ(scripted_.posts.size(), 1u);
    EXPECT_EQ(scripted_.posts[0].page, kPage);
    EXPECT_EQ(scripted_.posts[0].with_file, with_file);
    // Position 0 for the last occurrence means that the body begins with this text and does not
    // repeat it.
    EXPECT_EQ(scripted_.posts[0].body.rfind(with_file ? "FileName:{G}.jpg" : "AssignmentGUID:{A}"),
              0u);
  }
}

TEST_F(OffThreadPosterTest, APostFromAnEventDuringAPostIsRefusedAndTheFirstOneCompletes) {
  clsComm outer = Poster();
  clsComm nested = Poster();
  nested.Response = "earlier reply";
  bool nested_ok = true;
  std::string nested_message;
  wait_.events = {[&] {
    // Tried before the gate opens, so the outer post is certain to be still on its way.
    nested_ok = nested.SendData("AssignmentGUID:{N}", &nested_message);
    gate_.Open();
  }};
  std::string message;
  ASSERT_TRUE(outer.SendData("AssignmentGUID:{A}", &message)) << message;
  EXPECT_EQ(outer.Response, kReply);
  EXPECT_FALSE(nested_ok);
  EXPECT_EQ(nested_message, kPostInFlight);
  // A refused post leaves the previous Response alone, so it can't be mistaken for a new answer.
  EXPECT_EQ(nested.Response, "earlier reply");
  ASSERT_EQ(scripted_.posts.size(), 1u);  // the refused post reached nobody
  EXPECT_EQ(scripted_.posts[0].body, "AssignmentGUID:{A}");

  // Once the first post is back, the next one goes through.
  ASSERT_TRUE(nested.SendData("AssignmentGUID:{N}", &nested_message)) << nested_message;
  EXPECT_EQ(nested.Response, kReply);
  EXPECT_EQ(scripted_.posts.size(), 2u);
}

}  // namespace
}  // namespace brisken::transfer
