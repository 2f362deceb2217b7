#include "core/transfer/async_ctl_factory.h"
#include "httppost/com_client.h"

namespace brisken::transfer {
namespace {

// COM finds the class's library from its registration and loads it; one instance per request.
class ComAsyncCtlFactory : public AsyncCtlFactory {
 public:
  pellam::IAsyncCtl* Create(std::string* message) override {
    return pellam::CreateThroughCom(message);
  }
};

}  // namespace

AsyncCtlFactory* DefaultAsyncCtlFactory() {
  static ComAsyncCtlFactory factory;
  return &factory;
}

}  // namespace brisken::transfer
