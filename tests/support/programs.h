// What the tests of every console expect of the programs alike: quadsolve's
// first prompt, the title a run shows, and the pause between two looks of a
// wait with a deadline.
#pragma once

#include <chrono>
#include <string>
#include <thread>

// quadsolve's first prompt, with the two blanks before the answer.
inline const std::string kQuadsolveFirstPrompt =
    "Please enter the x square term of the quadratic equation  ";

// A running program's title: its path, of which a title holds at most the
// first 79 characters.
inline std::string RunningTitle(const std::string& path) { return path.substr(0, 79); }

// The title once the dialogue has ended and the console waits to be closed.
inline std::string InactiveTitle(const std::string& path) {
  return "(Inactive " + RunningTitle(path) + ")";
}

// The time between two looks at a state a test waits for.
inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
