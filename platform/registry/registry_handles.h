// Key handles: what an HKEY stands for, and the rights it was opened with.
#pragma once

#include <functional>
#include <memory>

#include "sync/kernel_object.h"
#include "registry/registry_store.h"
#include "win/types.h"

namespace quarn::registry {

// An open key of the process's handle table.
class RegistryKey : public KernelObject {
 public:
  RegistryKey(std::shared_ptr<Store> store, KeyId id, REGSAM access)
      : store_(std::move(store)), id_(id), access_(access) {}

  const std::shared_ptr<Store>& store() const { return store_; }
  KeyId id() const { return id_; }
  REGSAM access() const { return access_; }

 private:
  std::shared_ptr<Store> store_;
  KeyId id_;
  REGSAM access_;
};

// What a call works on: the store, the key and the rights of the handle.
struct KeyRef {
  std::shared_ptr<Store> store;
  KeyId id = 0;
  REGSAM access = 0;
  bool predefined = false;
};

// Resolves a predefined key or an open handle. Answers ERROR_INVALID_HANDLE
// for anything else, or the store's error when the machine's registry cannot
// be opened; ERROR_ACCESS_DENIED when the handle lacks one of the rights in
// needed.
LSTATUS ResolveKey(HKEY key, REGSAM needed, KeyRef* ref);

// Runs body in one transaction of the key's store (a write transaction when
// write) once the key is found to exist still: ERROR_KEY_DELETED when another
// handle deleted it meanwhile, else what body answers.
LSTATUS TransactOnKey(const KeyRef& key, bool write, const std::function<LSTATUS()>& body);

// The key rights samDesired grants: generic rights mapped to key rights,
// MAXIMUM_ALLOWED to all of them.
REGSAM GrantedAccess(REGSAM samDesired);

}  // namespace quarn::registry
