/*
 * Gives RunState one static instance and guards the current job pointer, so that writing the stop
 * flag and replacing the job take the same lock.
 */
#include "run_state.h"

#include "window_channel.h"

void CurrentJob::Set(DefragJob* job) {
  std::lock_guard guard(lock_);
  job_ = job;
}

bool CurrentJob::Stop(int32_t value) {
  std::lock_guard guard(lock_);
  DefragJob* job = job_.load();
  if (job == nullptr) return false;
  job->stop = value;
  return true;
}

void CurrentJob::Clear() { Set(nullptr); }

void PostStatusRefresh() { MainWindowChannel().Post(ShowStatusOnWindow); }

void RunState::ClearCells() {
  for (int i = 0; i < kMapCellCapacity; ++i) cells[i] = MapCell{{0, 0, 0, 0}};
}

RunState& TheRunState() {
  // Made on the first call; every later call returns the same object.
  static RunState state;
  return state;
}
