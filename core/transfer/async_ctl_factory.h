// Creating the HTTP poster component. The process creates AsyncCtl by its class and interface
// identifiers: through the system's component runtime where there is one (COM on Windows), else
// through the class's registration in the registry stand-in, whose library is loaded once and
// stays loaded, so its connection cache lives as long as the process.
#pragma once

#include <optional>
#include <string>

#include "core/transfer/transfer_state.h"
#include "httppost/pellam.h"
#include "platform/registry.h"

namespace brisken::transfer {

class AsyncCtlFactory {
 public:
  virtual ~AsyncCtlFactory() = default;
  // A new instance holding one reference, or nullptr with *message set to the reason.
  virtual pellam::IAsyncCtl* Create(std::string* message) = 0;
};

class RegisteredAsyncCtlFactory : public AsyncCtlFactory {
 public:
  // Without a registry the user's registry is looked up on every creation, so a registration made
  // while the process runs takes effect.
  RegisteredAsyncCtlFactory() = default;
  explicit RegisteredAsyncCtlFactory(platform::Registry registry)
      : registry_(std::move(registry)) {}
  // Fails with "Class not registered" when the class has no library path, or with the loader's
  // description when the library cannot be loaded.
  pellam::IAsyncCtl* Create(std::string* message) override;

 private:
  std::optional<platform::Registry> registry_;
};

// The process's own factory: through COM on Windows (httppost/com_client.h), else the one for the
// user's registry.
AsyncCtlFactory* DefaultAsyncCtlFactory();
// The process's factory: the one a test or front end put into the transfer state, else the default.
inline AsyncCtlFactory* PosterFactory(const TransferState& state) {
  return state.poster_factory != nullptr ? state.poster_factory : DefaultAsyncCtlFactory();
}

// Owns one reference to an AsyncCtl.
class AsyncCtlRef {
 public:
  AsyncCtlRef() = default;
  explicit AsyncCtlRef(pellam::IAsyncCtl* p) : p_(p) {}
  ~AsyncCtlRef() {
    if (p_) p_->Release();
  }
  AsyncCtlRef(const AsyncCtlRef&) = delete;
  AsyncCtlRef& operator=(const AsyncCtlRef&) = delete;
  pellam::IAsyncCtl* operator->() const { return p_; }
  pellam::IAsyncCtl* get() const { return p_; }
  void reset(pellam::IAsyncCtl* p) {
    if (p_) p_->Release();
    p_ = p;
  }

 private:
  pellam::IAsyncCtl* p_ = nullptr;
};

}  // namespace brisken::transfer
