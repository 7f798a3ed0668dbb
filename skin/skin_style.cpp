#include "skin_style.h"

const char* SkinStyleSheet() {
  // Blue frames and light blue panes; the cluster map and the report keep
  // their own white backgrounds.
  return R"css(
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
