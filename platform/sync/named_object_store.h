// Named kernel objects shared by the processes of one machine (named mutexes
// and file mappings). Each object is a file under the machine's run/named/
// folder; see named_object_store.cpp for the design.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sync/kernel_object.h"

namespace quarn {

// One process's hold on the file of a named object: an open descriptor
// carrying this process's liveness lock. Closing it (the destructor) ends
// this process's hold; the object lives while any process holds it.
class NamedObjectFile {
 public:
  explicit NamedObjectFile(int fd) : fd_(fd) {}
  ~NamedObjectFile();
  NamedObjectFile(const NamedObjectFile&) = delete;
  NamedObjectFile& operator=(const NamedObjectFile&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

struct NamedObjectRequest {
  // Each kind ("mutex", "mapping") has a namespace of its own.
  const char* kind;
  const WCHAR* name;
  // Create the object when no process holds one of this name.
  bool create;
  // For a new object: sizes and fills its file while no other process can
  // see it yet. Answers false with the last error set on failure.
  std::function<bool(int fd)> initialise;
  // Makes this process's object over the open file. Answers nullptr with the
  // last error set on failure.
  std::function<std::shared_ptr<KernelObject>(std::unique_ptr<NamedObjectFile> file)> make;
};

// Opens the named object: this process's own when it holds it already,
// otherwise the one some process holds, otherwise (request.create) a new one.
// *existed tells whether it existed before the call. Answers nullptr with
// ERROR_FILE_NOT_FOUND (no process holds it and create is false),
// ERROR_INVALID_PARAMETER (no name), ERROR_FILENAME_EXCED_RANGE (a name
// longer than MAX_PATH), ERROR_PATH_NOT_FOUND (the run folder cannot be made
// or locked) or what initialise/make set.
std::shared_ptr<KernelObject> OpenNamedObject(const NamedObjectRequest& request, bool* existed);

// The file name that stands for a kind and object name under run/named/
// (exposed for tests): the "Global\" or "Local\" prefix dropped (the machine
// has one session, so both are one namespace), letters, digits, '_', '-' and
// '.' kept, every other UTF-16 unit written as %XXXX, a long result cut and
// completed with a hash of the whole name. It never holds a '/' and never
// begins with '.'.
std::string NamedObjectFileName(const char* kind, const std::u16string& name);

}  // namespace quarn
