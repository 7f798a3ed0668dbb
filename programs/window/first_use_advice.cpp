/*
 * Asks on first use whether to go on after recommending the full-check boot-time command; a stored
 * FirstTime value records that the question was answered Yes.
 */
#include "first_use_advice.h"

#include "message_box.h"
#include "registry_names.h"
#include "settings.h"

INT32 FirstUseAdvice() {
  WCHAR value[1024];
  ReadSetting(kSubkeyNone, kValueFirstTime, value, 1024, u"");
  // Any non-empty value counts as set, not only "1".
  if (value[0] != 0) return 0;
  int answer = MessageBoxW(
      nullptr,
      u"This seems to be the first use of Quarn Defrag. The boot-time command with a full disk "
      u"check, together with an automatic schedule, is strongly recommended. A full disk check "
      u"may take from minutes to an hour depending on the size of the disk; it can be skipped "
      u"when the disks are known to be free of errors.\n\nContinue with the current action?",
      u"Quarn Defrag", MB_YESNO);
  if (answer != IDYES) return -1;
  WriteSetting(kSubkeyNone, kValueFirstTime, kSettingOn);
  return 0;
}
