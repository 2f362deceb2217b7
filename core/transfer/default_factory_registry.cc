/*
 * Hands out one RegisteredAsyncCtlFactory, built on the first call and shared afterwards.
 */
#include "core/transfer/async_ctl_factory.h"

namespace brisken::transfer {

AsyncCtlFactory* DefaultAsyncCtlFactory() {
  static RegisteredAsyncCtlFactory factory;
  return &factory;
}

}  // namespace brisken::transfer
