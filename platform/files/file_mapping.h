// File mapping objects (file_mapping.cpp) and their handles, for the view
// calls (file_mapping_view.cpp).
#pragma once

#include <memory>

#include "sync/kernel_object.h"
#include "sync/named_object_store.h"

namespace quarn {

// The mapped bytes: a file under run/named/ for a named mapping (held by
// this process while the object lives), an anonymous memory file otherwise.
class MappingSection : public KernelObject {
 public:
  MappingSection(int fd, uint64_t size, std::unique_ptr<NamedObjectFile> named)
      : fd_(fd), size_(size), named_(std::move(named)) {}
  ~MappingSection() override;

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
  int fd_;  // named_'s descriptor, or an anonymous one owned here
  uint64_t size_;
  std::unique_ptr<NamedObjectFile> named_;
};

// One handle of a mapping: the section and the access the handle grants
// (FILE_MAP_* bits).
class MappingHandle : public KernelObject {
 public:
  MappingHandle(std::shared_ptr<MappingSection> section, DWORD access)
      : section_(std::move(section)), access_(access) {}

  const std::shared_ptr<MappingSection>& section() const { return section_; }
  DWORD access() const { return access_; }

 private:
  std::shared_ptr<MappingSection> section_;
  DWORD access_;
};

}  // namespace quarn
