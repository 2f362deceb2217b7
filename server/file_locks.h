// One lock per stored file, made when first wanted and dropped when its last holder lets go, so
// that writers of different files never wait for each other.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace dataup {

class FileLocks {
 public:
  // Holds the lock of one file for its lifetime.
  class Held {
   public:
    Held(FileLocks* owner, const std::string& name);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    FileLocks* owner_;
    std::string name_;
    std::shared_ptr<std::mutex> mu_;
  };

 private:
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<std::mutex>> locks_;
};

inline FileLocks::Held::Held(FileLocks* owner, const std::string& name)
    : owner_(owner), name_(name) {
  {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    std::shared_ptr<std::mutex>& slot = owner_->locks_[name_];
    if (!slot) slot = std::make_shared<std::mutex>();
    mu_ = slot;
  }
  mu_->lock();
}

inline FileLocks::Held::~Held() {
  mu_->unlock();
  std::lock_guard<std::mutex> lock(owner_->mu_);
  auto it = owner_->locks_.find(name_);
  mu_.reset();
  // Only the map's own reference left: nobody holds or waits for this file.
  if (it != owner_->locks_.end() && it->second.use_count() == 1) owner_->locks_.erase(it);
}

}  // namespace dataup
