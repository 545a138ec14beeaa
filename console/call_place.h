// The place of a call in the source code: its file and its line. Left out as
// a defaulted parameter, CallPlace::Here() names the place of the call that
// left it out, the way the fail places of the error stops are found.
#pragma once

struct CallPlace {
  const char* file;  // the source file's name as the compiler was given it
  unsigned line;     // the line of the call within that file

  static constexpr CallPlace Here(const char* file = __builtin_FILE(),
                                  unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};
