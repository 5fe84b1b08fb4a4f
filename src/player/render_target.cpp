#include "player/render_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Node's answer for one of its own descriptors; no for anything else.
EM_JS(int, quelm_node_isatty, (int fd), {
  try {
    return require("tty").isatty(fd) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});
#endif

namespace quelm::minimod {
namespace {

namespace fs = std::filesystem;

// The .part file in progress, for the signal handler: set before the file is
// created and cleared (with the signals blocked) once it has been renamed.
constexpr std::size_t kMaxPartPath = 4096;
char g_part_path[kMaxPartPath] = {};
volatile std::sig_atomic_t g_part_set = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePartAndExit(int signal) {
  if (g_part_set) unlink(g_part_path);
  _exit(128 + signal);
}

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Follows a chain of symbolic links to the path they finally name, which need
// not exist yet. Empty on a loop or an unreadable link.
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return {};
    path = (target.is_absolute() ? target : fs::path(path).parent_path() / target).string();
  }
  return {};
}

}  // namespace

void InstallRenderSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = RemovePartAndExit;
  sigemptyset(&action.sa_mask);
  for (const int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
  for (const int s : kCleanupSignals) sigaction(s, &action, nullptr);
}

bool IsTerminal(int fd) {
#ifdef __EMSCRIPTEN__
  if (fd >= 0 && fd <= 2) return quelm_node_isatty(fd) != 0;
#endif
  return isatty(fd) != 0;
}

RenderTarget::RenderTarget(const std::string& out, const std::string& input) : name_(out) {
  if (out == "-") {
    if (IsTerminal(STDOUT_FILENO)) {
      error_ = "standard output is a terminal: give a file or a pipe for the WAV data";
      return;
    }
    fd_ = STDOUT_FILENO;
    return;
  }
  struct stat in_stat {};
  const bool have_input = stat(input.c_str(), &in_stat) == 0;
  const std::string path = FollowLinks(out);
  if (path.empty()) {
    error_ = "cannot write: symbolic link loop";
    return;
  }
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists) {
    if (have_input && SameFile(st, in_stat)) {
      error_ = "refusing to write over the input module";
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      error_ = "cannot write: is a directory";
      return;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      own_fd_ = fd_ >= 0;
      if (fd_ < 0) error_ = std::string("cannot write: ") + std::strerror(errno);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      error_ = "cannot write: not a regular file, FIFO or character device";
      return;
    }
    // Read-only means no write permission bits, even for a user (root) whom
    // the system would let write.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0) {
      error_ = "cannot write: the file is read-only";
      return;
    }
  }
  const std::string part = path + ".part";
  if (part.size() >= kMaxPartPath) {
    error_ = "cannot write: path too long";
    return;
  }
  struct stat part_stat {};
  if (lstat(part.c_str(), &part_stat) == 0) {
    if (have_input && SameFile(part_stat, in_stat)) {
      error_ = "refusing to write over the input module (" + part + ")";
      return;
    }
    unlink(part.c_str());  // a stale one from an earlier run
  }
  // Announced to the signal handler before it exists, so that it is never left behind.
  std::memcpy(g_part_path, part.c_str(), part.size() + 1);
  g_part_set = 1;
  fd_ = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    g_part_set = 0;
    error_ = std::string("cannot write: ") + std::strerror(errno);
    return;
  }
  own_fd_ = true;
  final_ = path;
  // A replaced file keeps its permissions.
  if (exists) fchmod(fd_, st.st_mode & 07777);
}

RenderTarget::~RenderTarget() {
  if (own_fd_ && fd_ >= 0) close(fd_);
  if (!final_.empty()) {
    unlink((final_ + ".part").c_str());
    g_part_set = 0;
  }
}

bool RenderTarget::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool RenderTarget::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(std::string("write error: ") + std::strerror(n < 0 ? errno : EIO));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool RenderTarget::Finish() {
  if (fd_ < 0) return false;
  if (own_fd_) {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return Fail(std::string("write error: ") + std::strerror(errno));
  }
  if (final_.empty()) return true;
  const std::string part = final_ + ".part";
  // The rename and the end of the handler's duty form one step.
  const sigset_t signals = CleanupSignalSet();
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &signals, &saved);
  const bool renamed = std::rename(part.c_str(), final_.c_str()) == 0;
  const int rename_errno = errno;
  if (renamed) {
    g_part_set = 0;
    final_.clear();
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (!renamed) return Fail(std::string("cannot write: ") + std::strerror(rename_errno));
  return true;
}

}  // namespace quelm::minimod
