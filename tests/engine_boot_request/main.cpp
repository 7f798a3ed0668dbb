// The test program, which doubles as the requesting program of the
// boot-time request tests: started with QUARN_BOOT_REQUEST_CHILD set, it
// reads its own command line as the console does and hands the request to
// ScheduleBootTimeRun. Exit code: its answer (0 or 1), 2 when the words are
// no boot-time request.

#include <gtest/gtest.h>

#include <cstdlib>

#include "boot_request.h"
#include "command_line_options.h"
#include "defrag_job.h"
#include "pattern_list.h"

namespace {

INT32 NoHelp(DefragJob*) { return 0; }

int RequestFromOwnCommandLine() {
  auto* job = new DefragJob();
  InitJob(job, 1);
  PatternList* head = NewPatternList();
  const CommandLineDialect dialect = {NoHelp, nullptr};
  int answer = 2;
  if (head != nullptr && ParseCommandLineWith(head, job, &dialect) == 1 && job->bootMode >= 1 &&
      job->bootMode <= 3) {
    answer = ScheduleBootTimeRun(job, head, job->bootMode - 1);
  }
  FreePathList(head);
  ReleaseJobData(job, 1);
  delete job;
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QUARN_BOOT_REQUEST_CHILD") != nullptr) return RequestFromOwnCommandLine();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
