#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace quelm::platform {

std::string FindProgram(std::string_view name, std::string_view path_list) {
  auto executable = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos)
    return executable(std::string(name)) ? std::string(name) : std::string();
  std::size_t start = 0;
  while (start <= path_list.size()) {
    std::size_t colon = path_list.find(':', start);
    if (colon == std::string_view::npos) colon = path_list.size();
    // An empty entry means the current directory.
    std::string candidate = colon > start ? std::string(path_list.substr(start, colon - start)) : std::string(1, '.');
    candidate += '/';
    candidate += name;
    if (executable(candidate)) return candidate;
    start = colon + 1;
  }
  return {};
}

namespace {

// Owns the fds of the pipes while Spawn is under way.
struct FdList {
  std::vector<int> fds;
  ~FdList() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::string& path, const std::vector<std::string>& args,
                                                  std::span<const PipeSetup> pipes, std::string& error,
                                                  int stall_millis) {
  // A child that stops reading must show up as an error on write, not end us.
  ::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->stall_millis_ = stall_millis;
  FdList read_ends;
  for (const PipeSetup& setup : pipes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error = std::string("cannot make a pipe: ") + std::strerror(errno);
      return nullptr;
    }
    // Read ends go above every target fd, so no dup2 in the child overwrites
    // one still to be moved, and none is already in place with close-on-exec set.
    const int high = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 64);
    ::close(fds[0]);
    read_ends.fds.push_back(high);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
#ifdef F_SETPIPE_SZ
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // fewer, larger writes; a refusal changes nothing
#endif
    Pipe p;
    p.fd = fds[1];
    p.max_pending = setup.max_pending;
    child->pipes_.push_back(std::move(p));
    if (high < 0) {
      error = std::string("cannot make a pipe: ") + std::strerror(errno);
      return nullptr;
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  for (std::size_t i = 0; i < pipes.size(); ++i)
    posix_spawn_file_actions_adddup2(&actions, read_ends.fds[i], pipes[i].child_fd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A process group of its own: a Ctrl-C at the terminal reaches only us,
  // and we end the child in order by closing its input (see Finish).
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&child->pid_, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    child->pid_ = -1;
    error = "cannot start " + path + ": " + std::strerror(rc);
    return nullptr;
  }
  return child;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && exit_code_ < 0) {
    ClosePipes();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ClosePipes();
}

void ChildProcess::ClosePipes() {
  for (Pipe& p : pipes_) {
    if (p.fd >= 0) ::close(p.fd);
    p.fd = -1;
    p.chunks.clear();
    p.pending = 0;
    p.offset = 0;
  }
}

std::vector<std::uint8_t> ChildProcess::TakeSpare(std::size_t size) {
  const auto fit = std::find_if(spare_.begin(), spare_.end(), [size](const auto& v) { return v.capacity() >= size; });
  std::vector<std::uint8_t> chunk;
  if (fit != spare_.end()) {
    chunk = std::move(*fit);
    spare_.erase(fit);
  }
  chunk.resize(size);
  return chunk;
}

bool ChildProcess::Send(std::size_t index, std::span<const std::uint8_t> bytes) {
  if (broken_ || index >= pipes_.size() || pipes_[index].fd < 0) return false;
  Pipe& p = pipes_[index];
  if (!bytes.empty()) {
    std::vector<std::uint8_t> chunk = TakeSpare(bytes.size());
    std::memcpy(chunk.data(), bytes.data(), bytes.size());
    p.chunks.push_back(std::move(chunk));
    p.pending += bytes.size();
  }
  while (p.pending > p.max_pending) {
    switch (Pump(stall_millis_)) {
      case PumpResult::kBroken:
        return false;
      case PumpResult::kStalled:
        // The child reads none of its pipes: it waits for data that comes
        // only after this, so this pipe may run further ahead from now on.
        p.max_pending = 2 * p.pending;
        break;
      case PumpResult::kWrote:
        break;
    }
  }
  return true;
}

ChildProcess::PumpResult ChildProcess::Pump(int timeout_ms) {
  std::vector<pollfd> polls;
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < pipes_.size(); ++i) {
    if (pipes_[i].fd >= 0 && pipes_[i].pending > 0) {
      polls.push_back({pipes_[i].fd, POLLOUT, 0});
      which.push_back(i);
    }
  }
  if (polls.empty()) return PumpResult::kWrote;
  const int ready = ::poll(polls.data(), polls.size(), timeout_ms);
  if (ready == 0) return PumpResult::kStalled;
  if (ready < 0) return errno == EINTR ? PumpResult::kWrote : PumpResult::kBroken;
  for (std::size_t k = 0; k < polls.size(); ++k) {
    if (polls[k].revents == 0) continue;
    Pipe& p = pipes_[which[k]];
    while (!p.chunks.empty()) {
      std::vector<std::uint8_t>& front = p.chunks.front();
      const ssize_t n = ::write(p.fd, front.data() + p.offset, front.size() - p.offset);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) break;
        broken_ = true;  // EPIPE and the like: the child no longer reads
        return PumpResult::kBroken;
      }
      p.offset += static_cast<std::size_t>(n);
      p.pending -= static_cast<std::size_t>(n);
      if (p.offset < front.size()) break;
      p.offset = 0;
      if (spare_.size() < 8) spare_.push_back(std::move(front));
      p.chunks.pop_front();
    }
  }
  return PumpResult::kWrote;
}

int ChildProcess::Finish() {
  if (exit_code_ >= 0) return exit_code_;
  // Each pipe is closed as soon as it is written out: the child may read
  // one pipe to its end before it reads the next.
  auto close_done = [this] {
    for (Pipe& p : pipes_) {
      if (p.fd >= 0 && (p.pending == 0 || broken_)) {
        ::close(p.fd);
        p.fd = -1;
      }
    }
  };
  close_done();
  while (std::any_of(pipes_.begin(), pipes_.end(), [](const Pipe& p) { return p.fd >= 0; })) {
    if (Pump(-1) == PumpResult::kBroken) broken_ = true;
    close_done();
  }
  ClosePipes();
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (got < 0)
    exit_code_ = 127;
  else if (WIFEXITED(status))
    exit_code_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exit_code_ = 128 + WTERMSIG(status);
  else
    exit_code_ = 127;
  return exit_code_;
}

}  // namespace quelm::platform
