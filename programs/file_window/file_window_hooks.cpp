// The file window's engine hooks. They run on the worker thread and touch no
// window: what they show goes to the window's view, which the window thread
// draws. Each does nothing once the job is stopped, so that a closing window
// gets no more texts.
#include "engine_hooks.h"
#include "file_window_status.h"
#include "file_window_texts.h"
#include "pass_table.h"
#include "utf16_text.h"
#include "window_texts.h"

namespace {

std::u16string PathOf(const DefragJob* job) { return Utf16FromBuffer(job->path); }

// Pane 0 and the title name the pass at percent.
void ShowPass(const PassEntry& pass, const DefragJob* job, ULONGLONG percent) {
  WindowStatus& view = TheFileWindowStatus();
  view.SetPane0(PassPaneText(pass.label, PathOf(job), percent));
  view.SetTitle(PassTitle(pass.label, PathOf(job), percent));
}

}  // namespace

void OnStatusText(const WCHAR* text, DefragJob* job) {
  if (job->stop.load() != 0) return;
  TheFileWindowStatus().SetPane1(MovingText(Utf16FromBuffer(text)));
}

void OnFileStarted(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*) {}

void OnFileFinished(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*, INT32) {}

void OnStageFinished(INT32 stage, DefragJob* job) {
  if (job->stop.load() != 0) return;
  TheFileWindowStatus().SetProgress(0);
  const PassEntry* next = NextPassToRun(stage, job);
  if (next == nullptr) return;
  ShowPass(*next, job, 0);
  // Once the analysis is over the bar shows the passes' percents.
  if (stage == StageAnalysis) TheFileWindowStatus().SetMarquee(false);
}

void OnProgress(INT32 stage, ULONGLONG percent, DefragJob* job) {
  if (job->stop.load() != 0) return;
  const PassEntry* pass = PassOfStage(stage);
  if (pass == nullptr || pass->label == nullptr) return;
  ShowPass(*pass, job, percent);
  TheFileWindowStatus().SetProgress(static_cast<int>(static_cast<uint32_t>(percent)));
}
