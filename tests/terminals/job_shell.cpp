// A shell's job control for one program started in the background and then
// brought to the foreground, as a shell with a line editor does it:
//   job_shell [-k SIGNAL] PROGRAM [ARGUMENT...]
// It leads the session of its terminal. The program starts in a process
// group of its own in the background while the terminal is in the line
// editor's modes (no line editing, no echo). Each time the program stops,
// "stopped by N" is printed, the terminal's own modes come back, and the
// program gets the terminal and a continue, as fg gives them; with -k it
// gets the signal numbered SIGNAL and a continue instead, in the background
// still, as a shell's kill gives them to a stopped job, and is killed should
// it stop again. Once it has
// ended the terminal is taken back, and left in the modes the program left
// it in, as shells that keep no modes of their own for a job leave it;
// "ended N" is printed, and the shell ends with the program's status.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int ending = 0;
  if (argc >= 3 && std::strcmp(argv[1], "-k") == 0) {
    ending = std::atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc < 2) {
    std::fputs("usage: job_shell [-k SIGNAL] PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  // The shell sets the terminal's modes and takes it back from the
  // background as well.
  signal(SIGTTOU, SIG_IGN);
  termios own = {};
  if (tcgetattr(STDIN_FILENO, &own) != 0) return 2;
  termios editing = own;
  editing.c_lflag &= ~(ICANON | ECHO);
  editing.c_cc[VMIN] = 1;
  editing.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &editing) != 0) return 2;

  pid_t job = fork();
  if (job < 0) return 2;
  if (job == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_DFL);
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  setpgid(job, job);

  int status = 0;
  int stops = 0;
  for (;;) {
    if (waitpid(job, &status, WUNTRACED) != job) {
      if (errno == EINTR) continue;
      return 2;
    }
    if (!WIFSTOPPED(status)) break;
    std::printf("stopped by %d\n", WSTOPSIG(status));
    std::fflush(stdout);
    tcsetattr(STDIN_FILENO, TCSANOW, &own);
    if (ending > 0) {
      kill(-job, stops++ == 0 ? ending : SIGKILL);
    } else {
      tcsetpgrp(STDIN_FILENO, job);
    }
    kill(-job, SIGCONT);
  }
  tcsetpgrp(STDIN_FILENO, getpgrp());
  int ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("ended %d\n", ended);
  return ended;
}
