// Where minimod render writes its WAV file. A regular file (or a new path) is
// written under OUT.part and renamed over OUT at the end, so that a failed or
// interrupted render leaves no output behind; a FIFO, a character device or
// standard output ("-") is written directly, in order. A symbolic link is
// followed: its target is written and the link stays. Everything that would
// destroy the input module or cannot be written is refused before rendering.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quelm::minimod {

class RenderTarget {
 public:
  // Opens the target for `out` (the -o value) when rendering `input`. On
  // refusal IsOpen() is false and Error() says why, in one line.
  RenderTarget(const std::string& out, const std::string& input);
  ~RenderTarget();  // an unfinished target is removed (its .part file)
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  // Writes all of `bytes` in order; false (with Error) on a write error.
  bool Write(std::span<const std::uint8_t> bytes);
  // Closes the target and, for a .part file, renames it over the output.
  bool Finish();

 private:
  bool Fail(const std::string& why);

  std::string name_;   // the -o value, for messages
  std::string final_;  // the path the rename gives the finished file; empty when written directly
  int fd_ = -1;
  bool own_fd_ = false;  // false for standard output
  std::string error_;
};

// Whether `fd` is a terminal. Under Node.js emscripten's C library answers
// yes for 0..2 whatever they are (a pipe, a file); Node's own answer is taken
// there, so that `-o -` into a pipe is written and no progress bar goes to a log.
bool IsTerminal(int fd);

// Ctrl-C, SIGTERM or SIGHUP while a .part file exists remove it and end the
// program with 128 + the signal's number. Installed once, before any target opens.
void InstallRenderSignalCleanup();

}  // namespace quelm::minimod
