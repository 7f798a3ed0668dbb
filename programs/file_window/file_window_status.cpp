/*
 * Hands out one WindowStatus, built on first call and shared by every caller.
 */
#include "file_window_status.h"

WindowStatus& TheFileWindowStatus() {
  static WindowStatus status;
  return status;
}
