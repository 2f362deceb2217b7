// Opens the estimate picker the way a page does (SelectEstimate on the agent's IO object), waits
// until the table's first rows have been painted, and closes it again; as many times as asked
// (default 1). Prints one line per opening: the milliseconds from SelectEstimate to the first
// rows painted, the rows listed, and the rows whose details were read by then. The agent starts
// as the program does, with its tray menu (offscreen: the window that stands in for it) shown,
// so the first opening is the first one a user sees; the later ones repeat it in the same
// process. The estimate folders come from the settings file.
#include <QApplication>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "core/automation/io.h"
#include "core/config/settings.h"
#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/agent_menu.h"
#include "desktop/estimate_picker_view.h"
#include "desktop/estimate_table_model.h"

namespace {

using Clock = std::chrono::steady_clock;

// Watches the table's viewport; after the first paint that shows rows, the event loop comes back
// to the posted call and done runs.
class FirstRowsPainted : public QObject {
 public:
  FirstRowsPainted(brisken::desktop::EstimatePickerView* view, std::function<void()> done)
      : view_(view), done_(std::move(done)) {
    view_->grid()->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_ && view_->table_model().rowCount() > 0) {
      seen_ = true;
      QTimer::singleShot(0, this, done_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  brisken::desktop::EstimatePickerView* view_;
  std::function<void()> done_;
  bool seen_ = false;
};

bool OpenOnce(brisken::desktop::Agent& agent) {
  const Clock::time_point start = Clock::now();
  agent.io().SelectEstimate();
  auto* view = qobject_cast<brisken::desktop::EstimatePickerView*>(
      agent.windows().Window(brisken::kEstimatePicker));
  if (view == nullptr) {
    std::fprintf(stderr, "picker_open: the picker did not open\n");
    return false;
  }
  QEventLoop loop;
  double ms = -1;
  FirstRowsPainted watch(view, [&] {
    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  if (ms < 0) {
    std::fprintf(stderr, "picker_open: no rows painted within a minute\n");
    return false;
  }
  int loaded = 0;
  for (const auto& c : view->picker().candidates()) loaded += c.details_loaded ? 1 : 0;
  std::printf("%.3f %d %d\n", ms, view->table_model().rowCount(), loaded);
  std::fflush(stdout);
  view->picker().Cancel();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brisken;
  QApplication app(argc, argv);
  const int times = argc > 1 ? std::atoi(argv[1]) : 1;
  platform::Env* env = platform::Env::Default();
  desktop::Agent agent(env, config::Settings::DefaultIniPath(env));
  desktop::AgentMenu menu(agent);
  menu.Show();
  QCoreApplication::processEvents();
  if (menu.window() != nullptr) menu.window()->grab();  // drawn once, as on a desktop
  for (int i = 0; i < times; ++i) {
    if (!OpenOnce(agent)) return 1;
  }
  return 0;
}
