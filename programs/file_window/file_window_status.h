// The file window's status, written by its worker and hooks.
#pragma once

#include "window_status.h"

// The program's one status.
WindowStatus& TheFileWindowStatus();
