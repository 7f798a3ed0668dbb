#include "skin_style.h"

std::string SkinStyleSheet(int barHeight) {
  // Blue frames and light blue panes; the cluster map and the report keep
  // their own white backgrounds. A progress bar is a framed white trough
  // that the blue bar fills to its frame.
  const std::string trough = std::to_string(barHeight - 2);
  return "progressbar trough { min-height: " + trough + "px; border: 1px solid #7fa6d8; border-radius: 0;"
         " background-color: #ffffff; padding: 0; }\n"
         "progressbar trough progress { min-height: " + trough + "px; border-radius: 0; margin: 0; }\n" +
         R"css(
window, dialog { background-color: #dce9f9; }
notebook > header { background-color: #c3d9f5; border-color: #7fa6d8; }
notebook > header tab { color: #1c3e6e; }
notebook > header tab:checked { background-color: #eef4fc; }
notebook > stack { background-color: #eef4fc; }
button { background-image: none; background-color: #d4e4f8; border-color: #7fa6d8; color: #12305a; }
button:hover { background-color: #e4eefb; }
button:disabled { color: #8da2bf; }
progressbar progress { background-color: #3d7fd6; border-color: #2d67b5; }
treeview.view:selected { background-color: #3d7fd6; color: #ffffff; }
)css";
}
