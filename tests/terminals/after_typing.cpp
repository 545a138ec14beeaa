// Starts a program once COUNT bytes have been typed at the terminal, so that
// a test can type ahead of a program as a user types ahead of a busy one:
//   after_typing COUNT READY_FILE PROGRAM [ARGUMENT...]
// Meanwhile the terminal neither echoes nor acts on the keys (Ctrl+C stays a
// typed character); READY_FILE is made once it is so. The terminal's modes
// are given back before the program starts.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: after_typing COUNT READY_FILE PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  int count = std::atoi(argv[1]);
  termios user = {};
  if (tcgetattr(STDIN_FILENO, &user) != 0) return 2;
  termios quiet = user;
  quiet.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  if (std::FILE* ready = std::fopen(argv[2], "w")) std::fclose(ready);
  for (int waiting = 0; waiting < count;) {
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0) return 2;
    if (waiting < count) usleep(5000);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &user);
  execvp(argv[3], argv + 3);
  std::perror(argv[3]);
  return 127;
}
