#include "dialog_keys.h"

#include <gtk/gtk.h>

#include <wx/anybutton.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

namespace {

// True when the focused control uses Enter itself: a button (the toolkit
// presses it, as Windows presses a focused button) or an edit of several lines.
bool FocusTakesEnter(wxDialog* dialog) {
  wxWindow* focus = wxWindow::FindFocus();
  if (focus == nullptr || wxGetTopLevelParent(focus) != dialog) return false;
  if (dynamic_cast<wxAnyButton*>(focus) != nullptr) return true;
  auto* edit = dynamic_cast<wxTextCtrl*>(focus);
  return edit != nullptr && edit->IsMultiLine();
}

// Presses the dialog's default button; false when it has none that can be pressed.
bool PressDefaultButton(wxDialog* dialog) {
  auto* button = dynamic_cast<wxButton*>(dialog->GetDefaultItem());
  if (button == nullptr || !button->IsEnabled() || !button->IsShown()) return false;
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
  return true;
}

// Enter reaching a list that has no selected row: the list would keep it
// for itself and never pass it on to the dialog.
gboolean OnListKey(GtkWidget*, GdkEventKey* key, gpointer data) {
  auto* dialog = static_cast<wxDialog*>(data);
  const bool enter = key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter ||
                     key->keyval == GDK_KEY_ISO_Enter;
  const bool plain = (key->state & gtk_accelerator_get_default_mod_mask()) == 0;
  return enter && plain && !FocusTakesEnter(dialog) && PressDefaultButton(dialog) ? TRUE : FALSE;
}

void SendCancel(wxDialog* dialog) {
  wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
  cancel.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(cancel);
}

}  // namespace

void UseDialogKeys(wxDialog* dialog) {
  // The escape id stays wxID_ANY, so that a cancel command no handler takes
  // ends the dialog with wxID_CANCEL (the toolkit's default button handling).
  dialog->SetEscapeId(wxID_ANY);
  dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_NONE) {
      if (key == WXK_ESCAPE) return SendCancel(dialog);
      if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !FocusTakesEnter(dialog) &&
          PressDefaultButton(dialog))
        return;
    }
    event.Skip();
  });
  // A list with a selected row hands Enter to the default button itself.
  for (wxWindow* child : dialog->GetChildren())
    if (dynamic_cast<wxListBox*>(child) != nullptr)
      g_signal_connect(child->GetConnectWidget(), "key-press-event", G_CALLBACK(OnListKey), dialog);
  dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent& event) {
    if (dialog->IsModal() && event.CanVeto()) SendCancel(dialog);
    else event.Skip();
  });
}
