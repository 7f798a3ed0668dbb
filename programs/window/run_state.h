// What the window thread and the worker share while a request runs: the
// current job, the cluster map's cells and pictures, and the status texts
// and progress that the hooks write and the window shows.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "cluster_map_canvas.h"
#include "defrag_job.h"
#include "map_cells.h"
#include "window_status.h"

// The job of the running request. The window thread only writes its stop
// flag, under the lock, so that the worker cannot free the job meanwhile.
class CurrentJob {
 public:
  void Set(DefragJob* job);
  DefragJob* Get() const { return job_.load(); }
  // Writes the stop flag of the current job, when there is one; answers
  // whether there was.
  bool Stop(int32_t value);
  // Clears the current job (the worker, before it frees the job).
  void Clear();

 private:
  mutable std::mutex lock_;
  std::atomic<DefragJob*> job_{nullptr};
};

// Asks the main window to show the status view (ShowStatusOnWindow); the
// request is dropped when no window is attached.
void PostStatusRefresh();

// The program's shared state, made once before the window exists.
struct RunState {
  CurrentJob job;
  std::unique_ptr<MapCell[]> cells;  // kMapCellCapacity cells
  std::unique_ptr<ClusterMapCanvas> canvas;
  // The status bar and the progress bar; a change posts one refresh to the
  // window (ShowStatusOnWindow) unless one is already waiting.
  WindowStatus status{PostStatusRefresh};
  // The shut-down-when-done box, read by the worker when its request ends.
  std::atomic<bool> shutdownWhenDone{false};
  // Rows of the drive list when the map is first painted (they get stored maps).
  std::atomic<size_t> driveRowsAtFirstPaint{0};

  // Sets every share of every cell to 0.
  void ClearCells();
};

RunState& TheRunState();

// Shows the status view on the main window; runs on the window thread.
void ShowStatusOnWindow();
