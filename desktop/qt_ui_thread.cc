#include "desktop/qt_ui_thread.h"

#include <QMetaObject>

#include <boost/asio/detail/reactor.hpp>
#include <boost/asio/post.hpp>

namespace brisken::desktop {
namespace {

#if !defined(BOOST_ASIO_HAS_EPOLL) || !defined(BOOST_ASIO_HAS_TIMERFD)
#error "the desktop program waits on asio's epoll descriptor, with its timers in it"
#endif

using Reactor = boost::asio::detail::epoll_reactor;

// asio keeps the descriptor its reactor waits on to itself. It is readable whenever a socket or a
// timer of the loop is ready, which is what Qt's loop must wait for. An explicit instantiation may
// name a private member; this one hands out a pointer to it.
int Reactor::*ReactorDescriptor();
template <int Reactor::*kMember>
struct ReactorDescriptorAccess {
  friend int Reactor::*ReactorDescriptor() { return kMember; }
};
template struct ReactorDescriptorAccess<&Reactor::epoll_fd_>;

}  // namespace

QtUiThread::QtUiThread(QObject* context) : context_(context), keep_running_(loop_.get_executor()) {
  Reactor& reactor = boost::asio::use_service<Reactor>(loop_);
  ready_ = std::make_unique<QSocketNotifier>(reactor.*ReactorDescriptor(), QSocketNotifier::Read);
  QObject::connect(ready_.get(), &QSocketNotifier::activated, context_, [this] { RunReady(); });
}

QtUiThread::~QtUiThread() { Stop(); }

// Work queued on the loop from outside it wakes nothing that Qt waits on (asio wakes only a thread
// blocked in its own run), so a queued call runs the loop.
void QtUiThread::Post(std::function<void()> work) {
  boost::asio::post(loop_, std::move(work));
  QMetaObject::invokeMethod(
      context_, [this] { RunReady(); }, Qt::QueuedConnection);
}

void QtUiThread::Stop() {
  stopped_ = true;
  ready_.reset();
  keep_running_.reset();
}

void QtUiThread::RunReady() {
  if (!stopped_) loop_.poll();
}

}  // namespace brisken::desktop
