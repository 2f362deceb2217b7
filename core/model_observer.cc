/*
 * Relays a model's notices to its observers and holds back event pumping during a change. Both
 * sides meet in depth_, which counts nested changes.
 */
#include "core/model_observer.h"

#include <algorithm>

#include "platform/env.h"

namespace brisken {

void ModelNotifier::AddObserver(ModelObserver* observer) { observers_.push_back(observer); }

void ModelNotifier::RemoveObserver(ModelObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void ModelNotifier::BeginReset() {
  // Raised before the observers are told, so a pump tried from their BeginReset is already
  // refused.
  ++depth_;
  for (ModelObserver* o : Listeners()) o->BeginReset();
}

void ModelNotifier::EndReset() {
  // Lowered first, so observers may pump from EndReset unless an outer change is open.
  --depth_;
  for (ModelObserver* o : Listeners()) o->EndReset();
}

void ModelNotifier::RowsChanged(int first, int last) {
  for (ModelObserver* o : Listeners()) o->RowsChanged(first, last);
}

void ModelNotifier::ValueChanged(std::string_view name) {
  for (ModelObserver* o : Listeners()) o->ValueChanged(name);
}

bool ModelNotifier::PumpEvents(platform::Env* env) {
  if (changing()) {
    ++refused_pumps_;
    return false;
  }
  env->ProcessPendingEvents();
  return true;
}

}  // namespace brisken
