// Handles of the manager and of services (service_manager.cpp).
#pragma once

#include <memory>
#include <string>

#include "sync/kernel_object.h"
#include "win/services.h"

namespace quarn {

class ServiceObject : public KernelObject {
 public:
  ServiceObject(bool manager, std::u16string name, DWORD access)
      : manager_(manager), name_(std::move(name)), access_(access) {}

  bool manager() const { return manager_; }
  const std::u16string& name() const { return name_; }
  DWORD access() const { return access_; }

 private:
  bool manager_;
  std::u16string name_;  // a service's name as its key spells it
  DWORD access_;
};

// The service behind a service handle that grants `right`, or nullptr with
// ERROR_INVALID_HANDLE (no service handle) or ERROR_ACCESS_DENIED.
std::shared_ptr<ServiceObject> ServiceWithRight(SC_HANDLE handle, DWORD right);

}  // namespace quarn
