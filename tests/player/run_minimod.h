// Runs the minimod program with its output captured in files under a test folder.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quelm::testing {

struct MinimodResult {
  int code;  // exit code, -1 when killed by a signal
  std::string out;
  std::string err;
};

inline std::string SlurpFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::filesystem::path WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  return p;
}

// env: variable assignments put before the command (may be empty).
inline MinimodResult RunMinimod(const std::filesystem::path& dir, const std::string& env, const std::string& args) {
  std::filesystem::create_directories(dir);
  const std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  const std::string command = env + " " + MINIMOD_EXE + " " + args + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, SlurpFile(out), SlurpFile(err)};
}

// Starts minimod in the background with its output in files under `dir`;
// returns its process id (the shell execs env, which execs minimod).
inline pid_t StartMinimod(const std::filesystem::path& dir, const std::string& env, const std::string& args) {
  std::filesystem::create_directories(dir);
  const std::string command = "exec env " + env + " " + MINIMOD_EXE + " " + args + " >" +
                              (dir / "stdout.txt").string() + " 2>" + (dir / "stderr.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits (polling, up to `limit`) until `ready` holds; false on time-out.
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Whether process `pid` blocks signal `signal` (the mask of its main thread).
inline bool BlocksSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
  return false;
}

// The exit code of `pid`, -1 when a signal killed it, -2 when it did not end
// within `limit` (it is then killed).
inline int WaitForExit(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  int status = 0;
  if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quelm::testing
