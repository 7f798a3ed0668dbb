// The advice shown before the first Start or boot-time request.
#pragma once

#include "wx_platform.h"

// FirstTime set: 0 at once. Otherwise asks (Yes/No) whether to go on after
// recommending the full-check boot-time command: Yes stores FirstTime "1"
// and answers 0; No answers -1 and leaves FirstTime empty.
INT32 FirstUseAdvice();
