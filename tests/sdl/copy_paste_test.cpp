// Copying the console's text and pasting into it, through the desktop's
// selections as another program reads and sets them.
#include <gtest/gtest.h>

#include "tests/sdl/window_support.h"

namespace {

// The selections as xclip reads and sets them.
class CopyAndPaste : public FromTheDesktop {
 protected:
  void SetUp() override {
    FromTheDesktop::SetUp();
    if (IsSkipped()) return;
    xclip = OnPath("xclip");
    if (xclip.empty()) GTEST_SKIP() << "xclip is not installed";
  }

  // The selection's text once it reads as expected, or what it read last.
  // The owner answers a request in its next look at its events, and takes
  // the selection only once it has handled the mouse or the key.
  std::string Selection(const char* which, const std::string& expected) {
    int status = 0;
    std::string text;
    for (int waited = 0; waited <= 5000; waited += 50) {
      text = RunOnDisplay(desktop, xclip, {"-o", "-selection", which}, "", status);
      if (status == 0 && text == expected) break;
      Pause(50);
    }
    return text;
  }
  void SetSelection(const char* which, const std::string& text) {
    int status = 0;
    RunOnDisplay(desktop, xclip, {"-i", "-selection", which}, text, status);
    ASSERT_EQ(status, 0);
  }

  // The middle of a cell, in the window's pixels.
  std::string X(int column) { return std::to_string(column * cellWidth + cellWidth / 2); }
  std::string Y(int line) { return std::to_string(line * cellHeight + cellHeight / 2); }

  std::string xclip;
};

TEST_F(CopyAndPaste, SelectedTextIsCopiedAndPastedTextIsTyped) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ExpectScreen(kProblem0930);
  const std::string id = std::to_string(console);

  // A double click selects the word under the pointer, shown inverted, as
  // the primary selection.
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, X(5), Y(1), "click", "--repeat", "2",
                                "--delay", "50", "1"}));
  EXPECT_EQ(Selection("primary", "48"), "48");
  EXPECT_EQ(Read(8, 2).looks[1], "    ##  ");

  // A drag selects from cell to cell in reading order; Ctrl+Shift+C and
  // Ctrl+Insert copy it to the clipboard.
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, X(0), Y(0), "mousedown", "1",
                                "mousemove", "--window", id, X(3), Y(1), "mousemove", "--window",
                                id, X(5), Y(1), "mouseup", "1"}));
  EXPECT_EQ(Selection("primary", "    24\nX   48"), "    24\nX   48");
  for (const char* copy : {"ctrl+shift+c", "ctrl+Insert"}) {
    SCOPED_TRACE(copy);
    SetSelection("clipboard", "something else");
    Key(copy);
    EXPECT_EQ(Selection("clipboard", "    24\nX   48"), "    24\nX   48");
  }
  ExpectScreen(kProblem0930);  // copying typed nothing, and the break key did not break

  // Pasting types: the middle button the primary selection, Ctrl+Shift+V
  // and Shift+Insert the clipboard; a line end is Enter. Each paste is on
  // screen before the next selection is set.
  std::vector<std::string> typed = kProblem0930;
  SetSelection("primary", "11");
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, X(10), Y(10), "click", "2"}));
  typed.push_back("11");
  ExpectScreen(typed);
  SetSelection("clipboard", "5");
  Key("ctrl+shift+v");
  typed.back() = "115";
  ExpectScreen(typed);
  SetSelection("clipboard", "2\n");
  Key("shift+Insert");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(kTimesdrill))));
  ExpectScreen(kRightAnswer0930);
}

TEST_F(CopyAndPaste, WhatDoesNotFitTheKeyQueueIsDropped) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ExpectScreen(kProblem0930);
  // 70 characters and a line end at once: the queue takes 64 of them, the
  // line end is lost with the rest, and the read goes on waiting.
  SetSelection("clipboard", std::string(70, '7') + "\r\n");
  Key("ctrl+shift+v");
  std::vector<std::string> shown = kProblem0930;
  shown.push_back(std::string(64, '7'));
  ExpectScreen(shown);
  EXPECT_TRUE(StillRunningAfter(program, 300));
  EXPECT_EQ(Title(desktop, console), RunningTitle(RealPath(kTimesdrill)));
}

}  // namespace
