/*
 * Delivers events to the COM clients that subscribed. Advise stores a sink's dispatch pointer
 * under a cookie, Fire invokes the stored sinks in turn, and Unadvise or the destructor gives the
 * stored reference back. References on the connection point itself go to its owner's count.
 */
#include "windows/event_point.h"

#include <vector>

namespace brisken::windows {

EventPoint::~EventPoint() {
  for (auto& [cookie, sink] : sinks_) sink->Release();
}

void EventPoint::Fire(DISPID id, VARIANT* args, UINT count) {
  // A sink may unadvise from inside its handler: call a copy of the list.
  std::vector<IDispatch*> sinks;
  // The extra reference keeps a sink alive if a handler unadvises it midway. Such a sink still
  // gets this event, while one advised meanwhile waits for the next.
  for (auto& [cookie, sink] : sinks_) {
    sink->AddRef();
    sinks.push_back(sink);
  }
  for (IDispatch* sink : sinks) {
    DISPPARAMS params{args, nullptr, count, 0};
    sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                 nullptr);
    sink->Release();
  }
}

HRESULT EventPoint::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT EventPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT EventPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (out == nullptr) return E_POINTER;
  *out = owner_;
  owner_->AddRef();
  return S_OK;
}

HRESULT EventPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  IDispatch* dispatch = nullptr;
  if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&dispatch))) &&
      FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
    return CONNECT_E_CANNOTCONNECT;
  *cookie = next_cookie_++;
  // The map owns the reference QueryInterface returned. A sink advised twice gets two cookies and
  // two calls per event.
  sinks_[*cookie] = dispatch;
  return S_OK;
}

HRESULT EventPoint::Unadvise(DWORD cookie) {
  auto it = sinks_.find(cookie);
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  IDispatch* sink = it->second;
  // Erased before Release, which may run the sink's own code and come back here.
  sinks_.erase(it);
  sink->Release();
  return S_OK;
}

HRESULT EventPoint::EnumConnections(IEnumConnections** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace brisken::windows
