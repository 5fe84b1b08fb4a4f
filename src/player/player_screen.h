// minimod play's screen on a terminal: the song's title, tracker, position,
// time, a meter per channel and the sample names, redrawn a few times a
// second, with keys read one at a time. Plain escape sequences (ECMA-48 /
// VT100: cursor home, erase line, the alternate screen, cursor hiding) and
// termios: the screen is one fixed page, so a curses library would add a
// dependency and its own terminal state for nothing we need, while the
// terminal's restoration stays entirely in this class's hands.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

namespace quelm::minimod {

enum class Key { kNone, kPause, kLeft, kRight, kUp, kDown, kNext, kPrevious, kQuit };

// What the screen shows.
struct ScreenState {
  std::string file;
  int fileNumber = 1, fileCount = 1;
  std::string title, tracker;
  unsigned order = 0, songLength = 0, row = 0;
  double seconds = 0, duration = 0;
  bool durationComplete = true;
  bool paused = false;
  double gainDb = 0;
  std::vector<int> meters;  // 0..64 per channel
  std::vector<std::string> sampleNames;
};

class TerminalScreen {
 public:
  // Whether both standard input and output are terminals.
  static bool Available();
  // Takes the terminal: keys unechoed one at a time (signals still come from
  // Ctrl-C), the alternate screen, no cursor.
  TerminalScreen();
  // Puts the terminal back as it was, whichever way the program leaves.
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Waits up to timeoutMs for a key.
  Key ReadKey(int timeoutMs);
  void Draw(const ScreenState& state);

 private:
  termios saved_{};
  bool taken_ = false;
  std::string pending_;  // bytes of an escape sequence read so far
};

}  // namespace quelm::minimod
