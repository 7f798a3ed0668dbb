// Keyboard class devices (keyboard_device.h).

#include "nt/keyboard_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "sync/event_object.h"
#include "quarn/machine_config.h"
#include "quarn/machine_paths.h"
#include "nt/files.h"
#include "nt/status.h"
#include "win/errors.h"

namespace quarn {

// Serves reads of a keyboard file or FIFO, one KEYBOARD_INPUT_DATA record per queued request. A
// worker thread starts on the first request. Each completion fills the caller's status block, sets
// its event if it is an EventObject, and updates the device's own idle signal.
class KeyboardDevice : public Waitable {
 public:
  explicit KeyboardDevice(int fd) : fd_(fd) {}

  // closing_ is set under lock_ before the notify, so both waits in Serve and ReadRecord see it.
  // The worker is joined before fd_ closes because it still reads from it.
  ~KeyboardDevice() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      closing_ = true;
    }
    queued_.notify_all();
    if (worker_.joinable()) worker_.join();
    close(fd_);
  }

  // Signalled while no read is outstanding, as a file object is once its
  // last request has completed.
  Take TryTake(DWORD) override { return idle_ ? Take::kTaken : Take::kNotReady; }

  NTSTATUS Queue(std::shared_ptr<Waitable> event, PIO_STATUS_BLOCK status, void* buffer) {
    status->Status = STATUS_PENDING;
    status->Information = 0;
    {
      std::unique_lock<std::mutex> dispatcher = LockDispatcher();
      // idle_ is cleared and the event reset under the dispatcher lock, so a waiter never sees one
      // changed without the other.
      idle_ = false;
      if (auto* signal = dynamic_cast<EventObject*>(event.get())) signal->SetLocked(false);
    }
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back({std::move(event), status, buffer});
    // Only the first request starts the worker; later ones only wake it.
    if (!worker_.joinable()) worker_ = std::thread([this] { Serve(); });
    queued_.notify_all();
    return STATUS_PENDING;
  }

 private:
  struct Request {
    std::shared_ptr<Waitable> event;
    PIO_STATUS_BLOCK status;
    void* buffer;
  };

  // Answers requests in order, one record each, until the device closes.
  void Serve() {
    for (;;) {
      Request request;
      {
        std::unique_lock<std::mutex> guard(lock_);
        queued_.wait(guard, [this] { return closing_ || !requests_.empty(); });
        if (closing_) break;
        // The request stays at the front while it is answered, so Complete can count it and a
        // close can cancel it.
        request = requests_.front();
      }
      KEYBOARD_INPUT_DATA record{};
      // A close during the read leaves the front request queued, so it is cancelled below together
      // with the rest.
      if (!ReadRecord(&record)) break;
      std::memcpy(request.buffer, &record, sizeof record);
      Complete(request, STATUS_SUCCESS, sizeof record);
      std::lock_guard<std::mutex> guard(lock_);
      requests_.pop_front();
    }
    std::deque<Request> left;
    {
      std::lock_guard<std::mutex> guard(lock_);
      left.swap(requests_);
    }
    for (Request& request : left) Complete(request, STATUS_CANCELLED, 0);
  }

  // Collects one whole record; false when the device closes first. A file
  // or FIFO with nothing more is looked at again every few milliseconds.
  bool ReadRecord(KEYBOARD_INPUT_DATA* record) {
    unsigned char bytes[sizeof(KEYBOARD_INPUT_DATA)];
    size_t have = partial_.size();
    std::memcpy(bytes, partial_.data(), have);
    while (have < sizeof bytes) {
      // fd_ is non-blocking, so a drained file or FIFO returns 0 or EAGAIN instead of blocking.
      const ssize_t got = read(fd_, bytes + have, sizeof bytes - have);
      if (got > 0) {
        have += static_cast<size_t>(got);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      std::unique_lock<std::mutex> guard(lock_);
      // The predicate is true only on close; otherwise the read is tried again after 20 ms. Bytes
      // already read are kept in partial_, which ReadRecord copies in first.
      if (queued_.wait_for(guard, std::chrono::milliseconds(20), [this] { return closing_; })) {
        partial_.assign(bytes, bytes + have);
        return false;
      }
    }
    partial_.clear();
    std::memcpy(record, bytes, sizeof bytes);
    return true;
  }

  void Complete(Request& request, NTSTATUS status, ULONG_PTR information) {
    {
      std::unique_lock<std::mutex> dispatcher = LockDispatcher();
      request.status->Information = information;
      request.status->Status = status;
      if (auto* signal = dynamic_cast<EventObject*>(request.event.get())) signal->SetLocked(true);
      std::lock_guard<std::mutex> guard(lock_);
      // The completing request is still at the front: with two queued, the size is 2 and the
      // device stays busy; with one, it becomes idle.
      idle_ = requests_.size() <= 1;
    }
    // Waiters are woken after the dispatcher lock is released.
    WakeWaiters();
  }

  const int fd_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<Request> requests_;  // the front one is being answered
  bool closing_ = false;
  std::string partial_;  // bytes of a record that began before a close
  bool idle_ = false;    // under the dispatcher lock
  std::thread worker_;
};

std::shared_ptr<KernelObject> OpenKeyboardDevice(int number, DWORD* error) {
  std::filesystem::path file = MachineRunDir() / ("KeyboardClass" + std::to_string(number));
  std::shared_ptr<const MachineConfig> machine;
  // A machine.ini that lists keyboards replaces the run/ KeyboardClassN file. A number missing
  // from a non-empty list opens nothing.
  if (MachineIfPresent(&machine) && machine) {
    auto configured = machine->keyboards.find(number);
    if (configured != machine->keyboards.end()) file = configured->second;
    else if (!machine->keyboards.empty()) file.clear();  // the section lists every keyboard
  }
  std::error_code code;
  if (file.empty() || !std::filesystem::exists(file, code)) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // Not blocking: a FIFO opens before anyone writes into it.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // EACCES becomes ERROR_ACCESS_DENIED; any other failure to open reads as ERROR_FILE_NOT_FOUND.
  if (fd < 0) {
    *error = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  return std::make_shared<KeyboardDevice>(fd);
}

std::shared_ptr<KeyboardDevice> AsKeyboardDevice(const std::shared_ptr<KernelObject>& object) {
  return std::dynamic_pointer_cast<KeyboardDevice>(object);
}

NTSTATUS QueueKeyboardRead(const std::shared_ptr<KeyboardDevice>& device,
                           std::shared_ptr<Waitable> event, PIO_STATUS_BLOCK status, void* buffer,
                           ULONG length) {
  if (status == nullptr || buffer == nullptr) return STATUS_ACCESS_VIOLATION;
  // Each request needs room for one whole record, since Serve copies exactly that many bytes.
  if (length < sizeof(KEYBOARD_INPUT_DATA)) return STATUS_BUFFER_TOO_SMALL;
  return device->Queue(std::move(event), status, buffer);
}

}  // namespace quarn
