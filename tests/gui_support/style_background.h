// What the toolkit's style draws behind a window, read for tests that check
// that a window wears the skin.
#pragma once

class wxWindow;

namespace quarn_test {

// The background colour the toolkit's style gives the window, as 0xRRGGBB;
// 0 when the style names none.
unsigned StyleBackground(wxWindow* window);

}  // namespace quarn_test
