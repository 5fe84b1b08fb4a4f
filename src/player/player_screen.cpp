/*
 * Draws the play screen on stdout and reads single keys from stdin, using plain terminal control
 * sequences. Constructing the screen takes over the terminal and destroying it puts the saved
 * settings back, so the object has to live as long as the drawing and key reading do. In between,
 * RunPlay alternates Draw, which repaints the whole screen from a ScreenState, with ReadKey, whose
 * wait also paces that loop.
 */
#include "player/player_screen.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace quelm::minimod {
namespace {

// write may take only part of the text, so the rest is sent in further calls; on an error the
// remainder is dropped.
void Put(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Cuts to tenths rather than rounding, and shows negative times as zero: 75.38 s gives 753 tenths,
// printed as 1:15.3.
std::string Clock(double seconds) {
  const int tenths = static_cast<int>(std::max(0.0, seconds) * 10);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

// Cut to `width` columns; names are UTF-8, so cut between characters.
std::string Fit(const std::string& line, int width) {
  std::string out;
  int columns = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    // UTF-8 continuation bytes (10xxxxxx) add no column, so they are still copied after the last
    // character that fits.
    if ((b & 0xC0) != 0x80 && ++columns > width) break;
    out += line[i];
  }
  return out;
}

}  // namespace

bool TerminalScreen::Available() { return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0; }

TerminalScreen::TerminalScreen() {
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios raw = saved_;
  // Without ICANON keys arrive without Enter. ISIG is left as it was, so Ctrl-C can still raise
  // the signal RunPlay waits for.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at zero, read returns at once when no input is left, which ends the loop in ReadKey.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  // Set only once the settings have been changed, as the destructor restores saved_ on the
  // strength of it.
  taken_ = true;
  Put("\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J");
}

TerminalScreen::~TerminalScreen() {
  if (!taken_) return;
  Put("\x1b[?25h\x1b[?1049l");
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

// Returns at most one key; bytes typed after it stay in the terminal's queue for the next call. An
// arrow sequence that breaks off after its second byte is kept in pending_ and finished by a later
// call.
Key TerminalScreen::ReadKey(int timeoutMs) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (pending_.empty() && poll(&in, 1, timeoutMs) <= 0) return Key::kNone;
  char c = 0;
  while (read(STDIN_FILENO, &c, 1) == 1) {
    if (pending_.empty() && c != '\x1b') {
      switch (c) {
        case ' ':
          return Key::kPause;
        case 'n':
          return Key::kNext;
        case 'p':
          return Key::kPrevious;
        case 'q':
        case 'Q':
          return Key::kQuit;
        default:
          continue;
      }
    }
    pending_ += c;
    // Arrow keys: ESC [ A..D (or ESC O A..D in application mode).
    if (pending_.size() < 3) continue;
    const char last = pending_[2];
    pending_.clear();
    switch (last) {
      case 'A':
        return Key::kUp;
      case 'B':
        return Key::kDown;
      case 'C':
        return Key::kRight;
      case 'D':
        return Key::kLeft;
      default:
        continue;
    }
  }
  // A lone Esc followed by nothing is dropped.
  if (pending_ == "\x1b") pending_.clear();
  return Key::kNone;
}

void TerminalScreen::Draw(const ScreenState& s) {
  winsize size{};
  int width = 80, height = 24;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    width = size.ws_col;
    height = size.ws_row;
  }
  std::vector<std::string> lines;
  char text[256];
  std::snprintf(text, sizeof text, "minimod  [%d/%d] %s", s.fileNumber, s.fileCount, s.file.c_str());
  lines.emplace_back(text);
  lines.push_back("Title    " + s.title);
  lines.push_back("Tracker  " + s.tracker);
  std::snprintf(text, sizeof text, "Order    %3u/%u   Row %2u", s.order, s.songLength, s.row);
  lines.emplace_back(text);
  lines.push_back("Time     " + Clock(s.seconds) + " / " + Clock(s.duration) + (s.durationComplete ? "" : "+") +
                  (s.paused ? "   [paused]" : ""));
  std::snprintf(text, sizeof text, "Volume   %+.0f dB", s.gainDb);
  lines.emplace_back(text);
  lines.emplace_back();
  for (std::size_t c = 0; c < s.meters.size(); ++c) {
    // Volumes of 0 to 64 become 0 to 32 cells: 41 gives 20 marks and 12 spaces.
    const int bar = std::clamp(s.meters[c], 0, 64) / 2;
    std::snprintf(text, sizeof text, "%2zu |%s%s|", c + 1, std::string(static_cast<std::size_t>(bar), '#').c_str(),
                  std::string(static_cast<std::size_t>(32 - bar), ' ').c_str());
    lines.emplace_back(text);
  }
  lines.emplace_back();
  // The sample names in columns of 24, as many as the width holds.
  const std::size_t rowsLeft = static_cast<std::size_t>(std::max(1, height - 2 - static_cast<int>(lines.size())));
  // A cell takes 26 columns: two digits, a space, 22 for the name and a space.
  const std::size_t columns = static_cast<std::size_t>(std::max(1, width / 26));
  // Names run down each column. At 80 by 24 with 4 channels, 12 lines are already used, leaving 10
  // rows in 3 columns, so the 31st name is not shown.
  const std::size_t perColumn =
      std::max<std::size_t>(1, std::min(rowsLeft, (s.sampleNames.size() + columns - 1) / columns));
  for (std::size_t r = 0; r < perColumn; ++r) {
    std::string line;
    for (std::size_t col = 0; col < columns; ++col) {
      const std::size_t i = col * perColumn + r;
      if (i >= s.sampleNames.size()) break;
      std::snprintf(text, sizeof text, "%2zu %-22s ", i + 1, Fit(s.sampleNames[i], 22).c_str());
      line += text;
    }
    lines.push_back(line);
  }
  lines.emplace_back();
  lines.emplace_back("space pause  left/right order  up/down volume  n/p file  q quit");
  std::string out = "\x1b[H";
  // Stopping one column short keeps lines from wrapping, and the bottom row gets no line break
  // because that would scroll the screen.
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < height; ++i)
    out += Fit(lines[i], width - 1) + "\x1b[K" + (static_cast<int>(i) + 1 < height ? "\r\n" : "");
  out += "\x1b[J";
  Put(out);
}

}  // namespace quelm::minimod
