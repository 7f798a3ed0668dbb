// _getch: one key from the terminal, without echo.

#include <cerrno>

#include <termios.h>
#include <unistd.h>

#include "win/crt.h"

// On a terminal the line discipline is switched off for the one read (no echo,
// no waiting for Enter) and restored; from a pipe or file one byte is read as
// it is. The end of the input, or a read error, answers EOF (-1).
int _getch() {
  termios saved;
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  unsigned char byte = 0;
  ssize_t got;
  do {
    got = read(STDIN_FILENO, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return got == 1 ? byte : EOF;
}
