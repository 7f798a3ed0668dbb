// Editing the exclusion and deletion lists from the Additional operations
// page: the browse-and-add loop, the deletion-list editor and its dialogs,
// and the item browser itself over the machine's drives. Each change must
// reach the list file at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "addop_page.h"
#include "control_ids.h"
#include "delete_files_dialog.h"
#include "expression_dialog.h"
#include "item_browser.h"
#include "list_entries.h"
#include "main_window.h"
#include "registry_names.h"
#include "utf16_text.h"
#include "window_fixture.h"
#include "wx_text.h"

namespace {

// Converts each recorded message box's UTF-16 text to UTF-8, in the order the boxes came up, so
// that a test can compare the texts with plain string literals.
std::vector<std::string> BoxTexts(const std::vector<MessageBoxCall>& boxes) {
  std::vector<std::string> texts;
  for (const MessageBoxCall& box : boxes) texts.push_back(Utf8FromUtf16(box.text));
  return texts;
}

// Reads every row of the list box as UTF-8, from top to bottom. The window is cast without a
// check, so it must really be a wxListBox.
std::vector<std::string> ListTexts(wxWindow* list) {
  std::vector<std::string> texts;
  auto* box = static_cast<wxListBox*>(list);
  for (unsigned i = 0; i < box->GetCount(); ++i) texts.push_back(box->GetString(i).utf8_str().data());
  return texts;
}

}  // namespace

class ListEditingTest : public WindowTest {
 protected:
  // Builds an install folder on the machine's drive that holds Data\Data and a one-byte notes.txt.
  // The picks below name these through Q:. Selecting tab 1 makes the Additional operations page
  // the current one.
  void SetUp() override {
    WindowTest::SetUp();
    std::filesystem::path install = drive_.machine.dir() / "install";
    std::filesystem::create_directories(install / "Data" / "Data");
    std::ofstream(install / "notes.txt") << "x";
    window_->tabs()->SetSelection(1);
  }
  wxWindow* Page() const { return window_->addOpPage(); }
};

TEST_F(ListEditingTest, BrowseAddsEachPickUntilCancelOrAnInvalidPick) {
  // Setting the value alone raises no event, so the checkbox event is also sent by hand; that
  // event is what enables Browse-and-add.
  auto* excludeBox = static_cast<wxCheckBox*>(window_->FindWindow(kIdExcludeFiles));
  excludeBox->SetValue(true);
  wxCommandEvent tick(wxEVT_CHECKBOX, kIdExcludeFiles);
  tick.SetEventObject(excludeBox);
  Page()->ProcessWindowEvent(tick);
  EXPECT_TRUE(window_->FindWindow(kIdBrowseAdd)->IsEnabled());

  // The folder holds a child of its own name: the pick is the folder itself.
  std::vector<std::u16string> picks = {u"Q:\\Data", u"q:\\data\\Data", u"Q:\\notes.txt", u"\\\\server\\share",
                                       u"Q:\\never"};
  std::vector<BrowseRequest> requests;
  // The nth browse request is answered with the nth pick. The four-request assertion below shows
  // that the fifth pick, Q:\never, is never handed out.
  SetItemBrowserResponder([&](const BrowseRequest& request) {
    requests.push_back(request);
    return picks[requests.size() - 1];
  });
  wxCommandEvent browse(wxEVT_BUTTON, kIdBrowseAdd);
  Page()->ProcessWindowEvent(browse);

  // Trace of the loop: Q:\Data is added as Q:\Data\*. q:\data\Data is refused as already excluded,
  // but the loop goes on. notes.txt is added. The share path brings up Invalid Selection and ends
  // the loop.
  ASSERT_EQ(requests.size(), 4u) << "an invalid pick ends the loop";
  EXPECT_EQ(requests[0].initialSelection, u"");
  EXPECT_EQ(requests[1].initialSelection, u"Q:\\Data") << "the browser opens at the last valid pick";
  EXPECT_EQ(requests[2].initialSelection, u"q:\\data\\Data") << "an excluded pick counts as valid";
  EXPECT_EQ(requests[3].initialSelection, u"Q:\\notes.txt");
  EXPECT_EQ(requests[0].kind, BrowseKind::kFolderOrFile);
  EXPECT_EQ(BoxTexts(boxes_), (std::vector<std::string>{"This item is already excluded.", "Invalid Selection"}));
  EXPECT_EQ(ListTexts(window_->FindWindow(kIdExcludeListBox)),
            (std::vector<std::string>{"Q:\\Data\\*", "Q:\\notes.txt"}));
  // The file begins with a line end, and each addition is written as a line end followed by the
  // entry, so the last entry has no line end after it.
  EXPECT_EQ(ListFileText("exclude.txt"), "\r\nQ:\\Data\\*\r\nQ:\\notes.txt")
      << "each addition is appended at once, on a line of its own";
  wx_.SaveScreenshot(window_, "additional-operations-after-browse");
}

TEST_F(ListEditingTest, TheDeletionEditorKeepsDeleteTxtInStepWithItsList) {
  // Seeds an empty entry, a blank one and one real path. The editor must show only the path.
  ASSERT_TRUE(WriteListEntries(kDeleteListFile, {u"", u"   ", u"Q:\\old.tmp"}));
  std::vector<BrowseRequest> requests;
  // Every file browse from the editor answers notes.txt, so Add file adds exactly that entry.
  SetItemBrowserResponder([&](const BrowseRequest& request) {
    requests.push_back(request);
    return std::u16string(u"Q:\\notes.txt");
  });
  std::vector<std::string> shownAtStart;
  // Runs on the editor's first showing: it records the rows, then queues Add file and then Add
  // expression.
  WhenShown(kIdDeleteFilesDialog, [&](wxWindow* editor) {
    shownAtStart = ListTexts(editor->FindWindow(kIdDeleteList));
    wx_.SaveScreenshot(editor, "deletion-list-editor");
    PostClick(editor, kIdDeleteAddFile);
    PostClick(editor, kIdDeleteAddExpression);
  });
  // A duplicate in other letter case, then a new expression, then Cancel;
  // each expression dialog is gone before the editor opens the next.
  auto expressionGone = [] { return wxWindow::FindWindowById(kIdExpressionDialog) == nullptr; };
  // The first entry matches Q:\old.tmp except in letter case, the second is new, and the third is
  // typed and then cancelled.
  const char* typed[] = {"q:\\OLD.TMP", "*.bak", "ignored"};
  for (int i = 0; i < 3; ++i) {
    std::string text = typed[i];
    // text and i are captured by value because the hook runs after this loop iteration has ended.
    WhenShown(kIdExpressionDialog, [text, i](wxWindow* dialog) {
      static_cast<wxTextCtrl*>(dialog->FindWindow(kIdExpressionEdit))->SetValue(wxString::FromUTF8(text));
      PostClick(dialog, i == 2 ? wxID_CANCEL : wxID_OK);
    });
    // After each of the first two OKs, the reopened editor asks for another expression. After the
    // Cancel, only the final hook below acts.
    if (i < 2)
      WhenShown(kIdDeleteFilesDialog, [](wxWindow* editor) { PostClick(editor, kIdDeleteAddExpression); },
                expressionGone);
  }
  // The last showing selects the seeded entry, removes it and confirms the editor with OK.
  WhenShown(
      kIdDeleteFilesDialog,
      [](wxWindow* editor) {
        auto* list = static_cast<wxListBox*>(editor->FindWindow(kIdDeleteList));
        list->SetSelection(list->FindString("Q:\\old.tmp"));
        PostClick(editor, kIdDeleteRemove);
        PostClick(editor, wxID_OK);
      },
      expressionGone);
  // The click is posted to the page. RunUntil then waits until every queued hook has run and the
  // editor window is gone.
  PostClick(Page(), kIdDeleteEditor);
  ASSERT_TRUE(wx_.RunUntil([this] {
    return AllShownActsRan() && wxWindow::FindWindowById(kIdDeleteFilesDialog) == nullptr;
  }));

  EXPECT_EQ(shownAtStart, (std::vector<std::string>{"Q:\\old.tmp"})) << "blank lines are not shown";
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, BrowseKind::kFile);
  EXPECT_EQ(BoxTexts(boxes_), (std::vector<std::string>{"This entry is already in the list."}));
  // After the removal, only *.bak and notes.txt are left, in the order they were added.
  EXPECT_EQ(ListFileText("delete.txt"), "*.bak\r\nQ:\\notes.txt")
      << "a removal rewrites the file from the list, in its order, with no line end after the last";
}

TEST_F(ListEditingTest, TheBrowserShowsTheMachinesDrivesAndOpensAtTheLastPick) {
  std::vector<std::string> drives, selectedPath;
  WhenShown(kItemBrowserDialogId, [&](wxWindow* dialog) {
    auto* tree = static_cast<wxTreeCtrl*>(dialog->FindWindow(kItemBrowserTreeId));
    wxTreeItemIdValue cookie;
    // Each child of the tree's root is one drive, read in tree order.
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie))
      drives.push_back(tree->GetItemText(item).utf8_str().data());
    // Walks up from the selected item to the root, putting each text at the front, so that the
    // path reads drive first.
    for (wxTreeItemId item = tree->GetSelection(); item.IsOk() && item != tree->GetRootItem();
         item = tree->GetItemParent(item))
      selectedPath.insert(selectedPath.begin(), tree->GetItemText(item).utf8_str().data());
    wx_.SaveScreenshot(dialog, "item-browser");
    PostClick(dialog, wxID_OK);
  });
  std::u16string picked;
  bool ended = false;
  // BrowseForItem is posted so that it runs from the event loop RunUntil drives, where the
  // WhenShown hook can act on the dialog. ended marks that the call has returned.
  window_->CallAfter([&] {
    BrowseRequest request;
    request.title = u"Choose a file or folder to exclude:";
    // Given in lower case. The expected selection and pick show the item found with its stored
    // letter case.
    request.initialSelection = u"q:\\data\\data";
    picked = BrowseForItem(window_, request);
    ended = true;
  });
  ASSERT_TRUE(wx_.RunUntil([&] { return ended; }));
  EXPECT_EQ(drives, (std::vector<std::string>{"C:\\", "Q:\\"})) << "the machine's drives, not the host's tree";
  EXPECT_EQ(selectedPath, (std::vector<std::string>{"Q:\\", "Data", "Data"}));
  EXPECT_EQ(picked, u"Q:\\Data\\Data") << "the pick is the item's own path, in its own letter case";
}
