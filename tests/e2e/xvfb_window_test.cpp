// The real SDL window under a virtual X server: what reaches the screen must
// be, pixel for pixel, the frame the headless display presents for that tick.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/png_io.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, colon - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

// A child process we started; it is ended (by its id) when this goes away.
class Child {
 public:
  // Starts argv[0] from PATH with extra environment entries; its stdout goes
  // to a pipe when capture_stdout. Other open descriptors are inherited.
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, bool capture_stdout) {
    int out[2] = {-1, -1};
    if (capture_stdout && pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (capture_stdout) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
      }
      unsetenv("WAYLAND_DISPLAY");
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    if (capture_stdout) {
      close(out[1]);
      stdout_ = out[0];
    }
  }
  ~Child() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  // Reads stdout until `text` shows up or timeout_ms passes.
  bool WaitForOutput(const std::string& text, int timeout_ms) {
    std::string seen;
    char buf[256];
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        const ssize_t n = read(stdout_, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
  // Sends `signal` (0: none) and waits; the exit code, or -1 when killed by a signal.
  int Finish(int signal = 0) {
    if (signal != 0) kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool waited_ = false;
};

int RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  Child c(args, env, false);
  return c.Started() ? c.Finish() : -1;
}

// A virtual X server with one screen of `screen` (WxHxD); no window manager.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen) {
    // Xvfb picks a free display number itself and writes it to the pipe.
    int number_pipe[2];
    if (pipe(number_pipe) != 0) return;
    server_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(number_pipe[1]),
                                                               "-screen", "0", screen, "-nolisten", "tcp"},
                                      std::vector<std::string>{}, false);
    close(number_pipe[1]);
    std::string number;
    pollfd p{number_pipe[0], POLLIN, 0};
    char buf[16];
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      const ssize_t n = read(number_pipe[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(number_pipe[0]);
    const std::size_t end = number.find('\n');
    if (end != std::string::npos) display_ = std::string(1, ':').append(number, 0, end);
  }
  ~Xvfb() {
    if (server_) server_->Finish(SIGTERM);
  }
  // Empty when the server did not start.
  const std::string& Display() const { return display_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

// Where the screen should show the frame: a screen of width x height with the
// frame's pixels scaled by `scale` (nearest) from (left, top) on.
struct Placement {
  int width, height, scale, left, top;
};

// The frame's pixels that the screenshot does not show as placed; -1 when the
// screen has another size or the frame does not fit it so placed.
long DifferingPixels(const PngPicture& screen, const PngPicture& frame, const Placement& at) {
  if (screen.width != at.width || screen.height != at.height || at.left + frame.width * at.scale > screen.width ||
      at.top + frame.height * at.scale > screen.height)
    return -1;
  long n = 0;
  for (int y = 0; y < frame.height * at.scale; ++y)
    for (int x = 0; x < frame.width * at.scale; ++x) {
      const std::uint8_t* s = &screen.bgrx[static_cast<std::size_t>(((y + at.top) * screen.width + x + at.left) * 4)];
      const std::uint8_t* f = &frame.bgrx[static_cast<std::size_t>(((y / at.scale) * frame.width + x / at.scale) * 4)];
      n += (s[0] != f[0] || s[1] != f[1] || s[2] != f[2]) ? 1 : 0;
    }
  return n;
}

// A held frame stays, but X may show it a moment after quelm has said so (the
// more so on a loaded machine): look again until the screen matches or time
// runs out.
long DifferingOnceSettled(const std::string& display, const std::string& shot, const PngPicture& frame,
                          const Placement& at) {
  long differing = -1;
  for (int attempt = 0; attempt < 40 && differing != 0; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    PngPicture screen;
    if (RunToEnd({"import", "-display", display, "-window", "root", shot}) != 0 || !ReadPngAsBgrx(shot, screen))
      continue;
    differing = DifferingPixels(screen, frame, at);
  }
  return differing;
}

TEST(XvfbWindow, ShowsTheHeadlessFrameOfTheSameTick) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path dir = fs::path(QUELM_BINARY_DIR) / "e2e";
  fs::remove_all(dir);
  fs::create_directories(dir);

  std::optional<Xvfb> xvfb(std::in_place, "1280x1024x24");
  ASSERT_FALSE(xvfb->Display().empty()) << "Xvfb did not start";
  const std::string display = xvfb->Display();
  const std::vector<std::string> env = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"};

  // The F1 line makes the frame more than black; a switch to full screen and
  // back on the way exercises the mode change.
  const std::string keys = "1:f1,2:space,3:space";
  const std::string headless_dir = (dir / "headless").string();
  ASSERT_EQ(RunToEnd({QUELM_EXE, "--headless", "--keys", keys, "--ticks", "5", "--dump", headless_dir, "--at", "5"}),
            0);

  Child window({QUELM_EXE, "--window", "--keys", keys, "--hold", "5"}, env, true);
  ASSERT_TRUE(window.Started());
  ASSERT_TRUE(window.WaitForOutput("holding frame 5", 30000)) << "the window never reached tick 5";
  const std::string shot = (dir / "screen.png").string();
  PngPicture frame;
  ASSERT_TRUE(ReadPngAsBgrx(headless_dir + "/frame-000005.png", frame));
  ASSERT_EQ(frame.width, 1024);
  // The window is centred on the 1280 x 1024 screen: its client area starts at (128, 128).
  const long differing = DifferingOnceSettled(display, shot, frame, {1280, 1024, 1, 128, 128});
  EXPECT_EQ(window.Finish(SIGTERM), 0);  // a close request ends it cleanly
  xvfb.reset();
  EXPECT_EQ(differing, 0) << "see " << shot;
  long lit = 0;
  for (std::size_t i = 0; i < frame.bgrx.size(); i += 4) lit += frame.bgrx[i] != 0 ? 1 : 0;
  EXPECT_GT(lit, 50) << "the frame-rate line should be in the frame";
}

// Full screen on a screen larger than the frame, with no window manager to
// honour the request: the whole frame must show, scaled to fit and centred.
// On 2048 x 1536 the scale is exactly 2, shown pixel for pixel (nearest), so
// the screen must be the headless frame with each pixel doubled both ways.
TEST(XvfbWindow, FullScreenOnALargerScreenShowsTheWholeFrameScaled) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path dir = fs::path(QUELM_BINARY_DIR) / "e2e_fullscreen";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::optional<Xvfb> xvfb(std::in_place, "2048x1536x24");
  ASSERT_FALSE(xvfb->Display().empty()) << "Xvfb did not start";
  const std::string display = xvfb->Display();

  // The F1 line sits in the top-left corner, the first part a crop loses.
  const std::string keys = "1:f1";
  const std::string headless_dir = (dir / "headless").string();
  ASSERT_EQ(RunToEnd({QUELM_EXE, "--headless", "--keys", keys, "--ticks", "5", "--dump", headless_dir, "--at", "5"}),
            0);
  Child screen_run({QUELM_EXE, "--keys", keys, "--hold", "5"}, {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"}, true);
  ASSERT_TRUE(screen_run.Started());
  ASSERT_TRUE(screen_run.WaitForOutput("holding frame 5", 30000)) << "full screen never reached tick 5";
  const std::string shot = (dir / "screen.png").string();
  PngPicture frame;
  ASSERT_TRUE(ReadPngAsBgrx(headless_dir + "/frame-000005.png", frame));
  const long differing = DifferingOnceSettled(display, shot, frame, {2048, 1536, 2, 0, 0});
  EXPECT_EQ(screen_run.Finish(SIGTERM), 0);
  xvfb.reset();
  EXPECT_EQ(differing, 0) << "see " << shot;
}

}  // namespace
}  // namespace quelm
