// A list box that is an editing view of a list file (exclude.txt or
// delete.txt): every addition is appended to the file at once, every
// removal rewrites it from the box.
#pragma once

#include <string>
#include <vector>

class wxListBox;
class wxWindow;

class ListBoxFile {
 public:
  // fileName with its leading backslash ("\delete.txt"); the box is sorted.
  ListBoxFile(wxListBox* box, const char16_t* fileName) : box_(box), fileName_(fileName) {}

  // Fills the box with the file's non-blank entries, each as read.
  void FillAsRead();
  // Asks for an entry in the expression dialog and adds it (AddText).
  void AddExpression(wxWindow* owner);
  // Adds text unless the box already holds it (compared without regard to
  // case: a message then); an empty text after OK is an invalid selection,
  // after Cancel nothing.
  void AddText(wxWindow* owner, const std::u16string& text, bool confirmed);
  // Removes the selected entries (at most 100 at a time) and rewrites the file.
  void RemoveSelected();
  // The entries as the box shows them.
  std::vector<std::u16string> Entries() const;
  // Shows text in the box and appends it to the file.
  void Add(const std::u16string& text);

 private:
  wxListBox* box_;
  const char16_t* fileName_;
};
