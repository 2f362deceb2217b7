// How a model tells the views that follow it what changed. A model announces a reset before it
// empties or replaces its rows and again when the new rows are in place, and names the rows or
// the values that changed otherwise; reading the model is allowed between any two notices.
//
// No model lets pending events run in the middle of a change: a view repainting, a click or a
// page call would see half of it. ModelNotifier keeps count of the changes under way and PumpEvents
// refuses to pump while one is; a model pumps only through it, so the guard shows every pump point.
#pragma once

#include <string_view>
#include <vector>

namespace brisken::platform {
class Env;
}

namespace brisken {

class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  virtual void BeginReset() {}
  virtual void EndReset() {}
  // Rows first..last (1-based, inclusive) show something new.
  virtual void RowsChanged(int first, int last) {
    (void)first;
    (void)last;
  }
  // A value outside the rows (a caption, a label, a button state) changed; name says which.
  virtual void ValueChanged(std::string_view name) { (void)name; }
};

class ModelNotifier {
 public:
  // The observer must stay alive until removed.
  void AddObserver(ModelObserver* observer);
  void RemoveObserver(ModelObserver* observer);

  void BeginReset();
  void EndReset();
  void RowsChanged(int first, int last);
  void ValueChanged(std::string_view name);

  // Lets pending events run, unless a change is under way; false (nothing pumped) then.
  bool PumpEvents(platform::Env* env);
  // True between BeginReset and EndReset, and inside a Change.
  bool changing() const { return depth_ > 0; }
  // Pumps refused so far: a model that asked in the middle of a change.
  int refused_pumps() const { return refused_pumps_; }

  // Marks a change that is made and announced in several steps (a row at a time).
  class Change {
   public:
    explicit Change(ModelNotifier& n) : n_(n) { ++n_.depth_; }
    ~Change() { --n_.depth_; }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    ModelNotifier& n_;
  };

 private:
  // A copy of the observers: one may remove itself while it hears a notice.
  std::vector<ModelObserver*> Listeners() const { return observers_; }

  std::vector<ModelObserver*> observers_;
  int depth_ = 0;
  int refused_pumps_ = 0;
};

}  // namespace brisken
