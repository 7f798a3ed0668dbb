// The file window's pre-run check at start: a missing installation value
// shows the console's words in a box with the information icon and stops
// the program; a sound installation lets it go on without a box.
#include <gtest/gtest.h>

#include <vector>

#include "file_window_app.h"
#include "file_window_texts.h"
#include "message_box.h"
#include "settings.h"
#include "test_machine.h"

TEST(FileWindowStartUp, AMissingInstallationValueStopsTheProgramWithItsBox) {
  quarn_test::TestMachine machine;
  std::vector<MessageBoxCall> boxes;
  SetMessageBoxResponder([&](const MessageBoxCall& call) {
    boxes.push_back(call);
    return IDOK;
  });
  WriteSetting(u"", u"Path", u"Q:\\");
  EXPECT_FALSE(FileWindowStartUpCheck());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kInstallationCorruptMessage);
  EXPECT_EQ(boxes[0].caption, u"Quarn Defrag");
  EXPECT_EQ(boxes[0].type, MB_ICONINFORMATION);
  EXPECT_FALSE(boxes[0].owned);

  boxes.clear();
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  EXPECT_TRUE(FileWindowStartUpCheck());
  EXPECT_TRUE(boxes.empty());
  SetMessageBoxResponder(nullptr);
}
