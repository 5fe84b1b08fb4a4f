// Another program run with pipes into its file descriptors: the capture's
// encoder. Never through a shell: the arguments go to the program as they are.
// Data for the pipes is queued and written without blocking on any single
// pipe, so a child that reads its inputs in its own order cannot stall the
// writer while another of its pipes is waiting for data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quelm::platform {

// The first executable file called `name` in the colon-separated directory
// list `path_list` (as $PATH); empty when there is none. A name with a slash
// is taken as it is.
std::string FindProgram(std::string_view name, std::string_view path_list);

class ChildProcess {
 public:
  struct PipeSetup {
    int child_fd;             // where the child reads this pipe (3 and up; 0 is /dev/null)
    std::size_t max_pending;  // Send returns once at most this much of it is still queued here
  };

  // Starts the program at `path` with `args` (args[0] included) and one pipe
  // per entry of `pipes`. Null with the reason in `error` when it cannot be started.
  // `stall_millis`: how long the child may take nothing from any pipe before
  // a full one may grow (see Send).
  static std::unique_ptr<ChildProcess> Spawn(const std::string& path, const std::vector<std::string>& args,
                                             std::span<const PipeSetup> pipes, std::string& error,
                                             int stall_millis = 1000);
  // Closes the pipes (the child sees their end) and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Queues `bytes` for pipe `index` and writes until that pipe is within its
  // limit, feeding the other pipes meanwhile. When the child takes nothing
  // for a while, the limit of that pipe grows instead (the child may want
  // data of another pipe first, which only comes after this). False once the
  // child has stopped reading (it ended or closed the pipe).
  bool Send(std::size_t index, std::span<const std::uint8_t> bytes);
  // Writes everything still queued, closing each pipe once it is written
  // out, and waits for the child.
  // Its exit code, or 128 + the signal that ended it.
  int Finish();

 private:
  struct Pipe {
    int fd = -1;
    std::size_t max_pending = 0;
    std::deque<std::vector<std::uint8_t>> chunks;
    std::size_t offset = 0;  // bytes of the front chunk already written
    std::size_t pending = 0;
  };
  enum class PumpResult { kWrote, kStalled, kBroken };
  ChildProcess() = default;
  // One round: waits (up to timeout_ms, -1 for ever) until some pipe with
  // queued data can take more, then writes what it takes.
  PumpResult Pump(int timeout_ms);
  void ClosePipes();
  std::vector<std::uint8_t> TakeSpare(std::size_t size);

  pid_t pid_ = -1;
  std::vector<Pipe> pipes_;
  std::vector<std::vector<std::uint8_t>> spare_;  // written chunks kept for reuse
  int stall_millis_ = 1000;
  bool broken_ = false;
  int exit_code_ = -1;
};

}  // namespace quelm::platform
