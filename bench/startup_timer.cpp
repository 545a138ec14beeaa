// Times whole runs of a program against a bare program that writes the same
// bytes. Each run gets the same input on a pipe and writes into a pipe that
// is read to its end; the two programs take turns, so that both meet the
// same state of the machine. Every run's output must equal the bare
// program's, or the comparison would not be of like with like.
//
//   startup_timer RUNS INPUT PROGRAM BARE [NAME=VALUE ...]
//
// INPUT is the text given on standard input; each NAME=VALUE is added to the
// environment of both programs (not of the timer, whose clock must stay
// true). Prints the median time of each and their ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
  long long nanoseconds;  // from the start of the process to its end, output read
  std::string output;     // what it wrote on standard output
  int status;             // its exit status, or -1 when it did not exit normally
};

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "startup_timer: %s\n", what.c_str());
  std::exit(1);
}

Run RunOnce(const char* path, const std::string& input, char* const* environment) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) Fail("no pipe");
  // The input is far smaller than a pipe's buffer: it waits there for the
  // program, written before the clock starts.
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    Fail("cannot write the input");
  }
  close(in[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char* const argv[] = {const_cast<char*>(path), nullptr};

  Run run{0, {}, -1};
  const long long start = Now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path, &actions, nullptr, argv, environment) != 0) {
    Fail(std::string("cannot start ") + path);
  }
  close(in[0]);
  close(out[1]);
  char buffer[4096];
  for (ssize_t count; (count = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (count < 0) Fail("cannot read the output");
    run.output.append(buffer, static_cast<std::size_t>(count));
  }
  int waitStatus = 0;
  waitpid(pid, &waitStatus, 0);
  run.nanoseconds = Now() - start;
  close(out[0]);
  posix_spawn_file_actions_destroy(&actions);
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  return run;
}

double MedianMicroseconds(std::vector<long long> times) {
  std::sort(times.begin(), times.end());
  return static_cast<double>(times[times.size() / 2]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) Fail("usage: startup_timer RUNS INPUT PROGRAM BARE [NAME=VALUE ...]");
  const int runs = std::atoi(argv[1]);
  if (runs < 1) Fail("RUNS must be a positive number");
  const std::string input = argv[2];
  const char* program = argv[3];
  const char* bare = argv[4];

  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
  for (int i = 5; i < argc; ++i) environment.push_back(argv[i]);
  environment.push_back(nullptr);

  const Run reference = RunOnce(bare, input, environment.data());
  if (reference.status != 0) Fail(std::string(bare) + " did not end with 0");

  // A tenth of the runs first, untimed, to warm the caches and the loader.
  std::vector<long long> programTimes;
  std::vector<long long> bareTimes;
  const int warmUp = runs / 10;
  for (int i = 0; i < warmUp + runs; ++i) {
    Run first, second;
    if (i % 2 == 0) {
      first = RunOnce(program, input, environment.data());
      second = RunOnce(bare, input, environment.data());
    } else {
      second = RunOnce(bare, input, environment.data());
      first = RunOnce(program, input, environment.data());
    }
    if (first.output != reference.output || first.status != reference.status) {
      Fail(std::string(program) + " did not write what " + bare + " writes; it wrote:\n" +
           first.output);
    }
    if (second.output != reference.output) Fail(std::string(bare) + " changed its output");
    if (i < warmUp) continue;
    programTimes.push_back(first.nanoseconds);
    bareTimes.push_back(second.nanoseconds);
  }

  const double programMedian = MedianMicroseconds(programTimes);
  const double bareMedian = MedianMicroseconds(bareTimes);
  std::printf("%-40s %8.1f us   bare C %8.1f us   ratio %5.2f   (median of %d runs each)\n",
              program, programMedian, bareMedian, programMedian / bareMedian, runs);
  return 0;
}
