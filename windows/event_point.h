// The connection point of IO's events (__IO): keeps the sinks that asked for them and calls each
// through IDispatch. It lives inside its object and counts references on the object's behalf.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <ocidl.h>
#include <olectl.h>

#include <map>

namespace brisken::windows {

class EventPoint : public IConnectionPoint {
 public:
  EventPoint(IConnectionPointContainer* owner, const IID& events)
      : owner_(owner), events_(events) {}
  ~EventPoint();
  EventPoint(const EventPoint&) = delete;
  EventPoint& operator=(const EventPoint&) = delete;

  // Calls member id of every sink with args (in the reversed order of DISPPARAMS).
  void Fire(DISPID id, VARIANT* args, UINT count);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override;

 private:
  IConnectionPointContainer* owner_;
  IID events_;
  std::map<DWORD, IDispatch*> sinks_;
  DWORD next_cookie_ = 1;
};

}  // namespace brisken::windows
