// Texts in the toolkit's font, which is wider than the dialog font the pages'
// places were made for: each fits its control and lies clear of its
// neighbours.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include "about_page.h"
#include "cluster_map_page.h"
#include "control_ids.h"
#include "hyperlink.h"
#include "main_page.h"
#include "main_window.h"
#include "run_state.h"
#include "window_fixture.h"

namespace {

int TextWidth(wxWindow* control) {
  wxClientDC dc(control);
  dc.SetFont(control->GetFont());
  return dc.GetTextExtent(control->GetLabel()).x;
}

}  // namespace

class PageLayoutTest : public WindowTest {};

TEST_F(PageLayoutTest, LegendLabelsFitBeforeTheNextTile) {
  wx_.RunFor(std::chrono::milliseconds(300));
  wx_.SaveScreenshot(window_, "cluster-map-legend");
  CClusterMapDialog* map = main()->mapPage();
  const int pictures[] = {kIdLegendContiguousPicture, kIdLegendFragmentedPicture, kIdLegendMetadataPicture,
                          kIdLegendExcludedPicture};
  const int labels[] = {kIdLegendContiguousLabel, kIdLegendFragmentedLabel, kIdLegendMetadataLabel,
                        kIdLegendExcludedLabel};
  const char* texts[] = {"Contiguous", "Fragmented", "MetaData", "Excluded"};
  for (int i = 0; i < 4; ++i) {
    wxWindow* picture = map->FindWindow(pictures[i]);
    wxWindow* label = map->FindWindow(labels[i]);
    ASSERT_TRUE(picture != nullptr && label != nullptr) << texts[i];
    EXPECT_EQ(label->GetLabel(), wxString::FromUTF8(texts[i]));
    EXPECT_LE(TextWidth(label), label->GetSize().x) << texts[i] << " is cut off";
    EXPECT_GT(label->GetPosition().x, picture->GetRect().GetRight()) << texts[i];
    if (i < 3) {
      wxWindow* next = map->FindWindow(pictures[i + 1]);
      EXPECT_LT(label->GetRect().GetRight(), next->GetPosition().x) << texts[i] << " reaches the next tile";
    }
  }
}

// The link lies in the free end of the sub-tab's header: over no other
// control, clear of the tabs' labels and above the pages.
TEST_F(PageLayoutTest, TheShadowCopyLinkFitsTheFreeEndOfTheSubTabHeader) {
  CHyperlink* link = main()->shadowCopyLink();
  ASSERT_NE(link, nullptr);
  auto* subTab = static_cast<wxNotebook*>(main()->FindWindow(kIdSubTab));
  for (int tab : {0, 1, 0}) {
    subTab->SetSelection(tab);
    wx_.RunFor(std::chrono::milliseconds(300));
    EXPECT_LE(link->TextWidth(), link->GetSize().x);
    const wxRect place = link->GetRect();
    for (wxWindow* child : main()->GetChildren()) {
      if (child == link || child == subTab || !child->IsShown()) continue;
      EXPECT_FALSE(child->GetRect().Intersects(place)) << "window " << child->GetId() << " under the link";
    }
    wxWindow* page = subTab->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    const wxPoint pageTop = subTab->GetPosition() + page->GetPosition();
    EXPECT_LE(place.GetBottom(), pageTop.y) << "the link reaches into page " << tab;
    EXPECT_GE(place.GetTop(), subTab->GetPosition().y);
    wxClientDC dc(subTab);
    dc.SetFont(subTab->GetFont());
    const int labels = dc.GetTextExtent(subTab->GetPageText(0) + subTab->GetPageText(1)).x;
    EXPECT_GT(place.GetLeft() - subTab->GetPosition().x, labels + 80) << "the link covers a tab";
  }
  wx_.SaveScreenshot(window_, "main-window-shadow-copy-link");
}

// Every label of the About page shows its whole text, bold ones and the
// support address included.
TEST_F(PageLayoutTest, AboutPageTextsAreWhole) {
  CAboutDialog* about = nullptr;
  for (wxWindow* child : window_->tabs()->GetChildren())
    if (auto* page = dynamic_cast<CAboutDialog*>(child)) about = page;
  ASSERT_NE(about, nullptr);
  window_->tabs()->SetSelection(window_->tabs()->FindPage(about));
  wx_.RunFor(std::chrono::milliseconds(300));
  int labels = 0;
  for (wxWindow* child : about->GetChildren()) {
    auto* label = dynamic_cast<wxStaticText*>(child);
    if (label == nullptr) continue;
    ++labels;
    EXPECT_LE(TextWidth(label), label->GetSize().x) << label->GetLabel().utf8_str().data();
  }
  EXPECT_GT(labels, 3);
  EXPECT_LE(about->supportLink()->TextWidth(), about->supportLink()->GetSize().x);
  EXPECT_LE(about->supportLink()->GetRect().GetRight(), about->GetClientSize().x - 40);
}

// A size change of the window empties the map with the geometry of the map
// page as the tabs then show it, not of its size before; the cells keep the
// shares the accounting gave them, which goes on with the new geometry.
TEST_F(PageLayoutTest, AfterAResizeTheMapHasThePagesGeometry) {
  for (wxSize grow : {wxSize(160, 96), wxSize(-120, -40)}) {
    const wxSize size = window_->GetSize();
    TheRunState().cells[7] = MapCell{{0.25f, 0.5f, 0, 0}};
    window_->SetSize(size + grow);
    wx_.RunFor(std::chrono::milliseconds(500));
    const wxSize page = main()->mapPage()->GetClientSize();
    const MapGeometry geometry = TheRunState().canvas->geometry();
    EXPECT_EQ(wxSize(geometry.width, geometry.height), page) << "after growing by " << grow.x << "x" << grow.y;
    EXPECT_EQ(TheRunState().canvas->Snapshot().width(), page.x);
    EXPECT_EQ(TheRunState().cells[7].share[kCategoryFragmented], 0.25f);
    EXPECT_EQ(TheRunState().cells[7].share[kCategoryContiguous], 0.5f);
  }
}
