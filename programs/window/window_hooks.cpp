// The main window's engine hooks. They run on the worker thread and touch no
// window: the status texts and progress go to the shared status view, the
// map's cells and tiles to the cell buffer and the canvas, which the window
// thread shows. Each returns at once while the job's stop flag is set.
#include "engine_hooks.h"
#include "pass_table.h"
#include "run_state.h"
#include "utf16_text.h"
#include "window_texts.h"

namespace {

// Draws the cells the accounting names into the back buffer, tile by tile,
// as long as the job runs on.
class CanvasPainter : public MapCellPainter {
 public:
  CanvasPainter(ClusterMapCanvas& canvas, const MapGeometry& geometry, const DefragJob& job)
      : canvas_(canvas), geometry_(geometry), job_(job) {}
  void DrawCell(int index, int kind) override {
    if (job_.stop.load() != 0) return;
    canvas_.DrawMapCell(geometry_.CellX(index), geometry_.CellY(index), kind);
  }

 private:
  ClusterMapCanvas& canvas_;
  const MapGeometry& geometry_;
  const DefragJob& job_;
};

void AccountRange(FileRecord* record, ULONGLONG start, ULONGLONG count, DefragJob* job,
                  bool finished, INT32 result) {
  // Most of a scan's hook calls can be for records without clusters (small
  // files kept in their record), which change no cell: they return before
  // the canvas's lock is taken.
  if (job->stop.load() != 0 || record == nullptr || record->clusters == 0) return;
  RunState& run = TheRunState();
  if (!run.canvas || !run.cells) return;
  MapGeometry geometry = run.canvas->geometry();
  CanvasPainter painter(*run.canvas, geometry, *job);
  AccountMapRange(run.cells.get(), geometry, job->totalClusters,
                  MapRange{record, start, count, finished, result}, painter);
}

std::u16string PathOf(const DefragJob* job) { return Utf16FromBuffer(job->path); }

// Pane 0 shows the 0 % text of the first later pass the job still runs on
// its path; it keeps its text when none is left.
void AnnounceNextPass(INT32 after, DefragJob* job) {
  const PassEntry* next = NextPassToRun(after, job);
  if (next != nullptr && next->label != nullptr)
    TheRunState().status.SetPane0(PassText(next->label, PathOf(job), 0));
}

}  // namespace

void OnStatusText(const WCHAR* text, DefragJob* job) {
  if (job->stop.load() != 0) return;
  TheRunState().status.SetPane1(MovingText(Utf16FromBuffer(text)));
}

void OnProgress(INT32 stage, ULONGLONG percent, DefragJob* job) {
  if (job->stop.load() != 0) return;
  // Only the named passes show their progress (not the analysis, nor the
  // system pass's counted steps 3 and 4).
  const PassEntry* pass = PassOfStage(stage);
  if (pass == nullptr || pass->label == nullptr) return;
  TheRunState().status.SetPane0(PassText(pass->label, PathOf(job), percent));
  TheRunState().status.SetProgress(static_cast<int>(percent));
}

void OnStageFinished(INT32 stage, DefragJob* job) {
  if (job->stop.load() != 0) return;
  TheRunState().status.SetProgress(0);
  // An analyse-only request keeps the marquee until it ends.
  if (stage == StageAnalysis && job->analyzeOnly != 1) TheRunState().status.SetMarquee(false);
  AnnounceNextPass(stage, job);
}

void OnFileStarted(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job) {
  AccountRange(record, startVcn, clusterCount, job, false, 0);
}

void OnFileFinished(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job,
                    INT32 result) {
  AccountRange(record, startVcn, clusterCount, job, true, result);
}
