// The window status a worker writes: a burst of changes asks the window for
// one refresh until the window takes what is shown, and a refresh never
// runs under the status's lock.
#include <gtest/gtest.h>

#include "window_status.h"

TEST(WindowStatus, OneRefreshPerShowing) {
  int refreshes = 0;
  WindowStatus status([&] { ++refreshes; });
  status.SetPane0(u"Analyzing C:");
  status.SetProgress(40);
  status.SetMarquee(false);
  EXPECT_EQ(refreshes, 1);
  const StatusView shown = status.Take();
  EXPECT_EQ(shown.pane0, u"Analyzing C:");
  EXPECT_EQ(shown.progress, 40);
  EXPECT_FALSE(shown.marquee);
  status.SetPane1(u"Moving");
  EXPECT_EQ(refreshes, 2);
  status.Reset(StatusView{});  // a reopened window shows what it reset, no refresh asked
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(status.Peek().pane1, u"");
}

TEST(WindowStatus, ARefreshMayTakeTheStatusAtOnce) {
  WindowStatus status;
  int refreshes = 0;
  // A refresh that shows at once (as a window thread would later) must not
  // find the lock held.
  status.SetRefresh([&] {
    ++refreshes;
    (void)status.Take();
  });
  status.SetTitle(u"QuarnFD");
  status.SetCaption(u"Cancel");
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(status.Peek().title, u"QuarnFD");
  EXPECT_EQ(status.Peek().caption, u"Cancel");
}
