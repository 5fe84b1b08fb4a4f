// Where a capture goes. OUT.y4m: the video stream into that file (the sound
// is written beside it as OUT.wav by the audio device itself). OUT.mp4: the
// video stream and the raw sound piped into ffmpeg, which encodes H.264 and
// AAC; no intermediate file is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace quelm {

class CaptureOutput {
 public:
  virtual ~CaptureOutput() = default;
  // The y4m stream, header first, then frame after frame. False on failure (see Error).
  virtual bool Video(std::span<const std::uint8_t> bytes) = 0;
  // Sound as it is played: 44,100 Hz, 16-bit little-endian stereo. Outputs
  // whose sound is written by the audio device ignore it.
  virtual bool Audio(std::span<const std::uint8_t> pcm) = 0;
  // Where the audio device is to write its WAV file; empty when the sound
  // goes through Audio instead.
  virtual std::filesystem::path WavPath() const = 0;
  // Completes the files (for an mp4: waits for ffmpeg). False on failure.
  virtual bool Finish() = 0;
  const std::string& Error() const { return error_; }

 protected:
  std::string error_;
};

// OUT.wav for OUT.y4m.
std::filesystem::path WavPathBeside(const std::filesystem::path& y4m);

// ffmpeg's command line for an mp4: the y4m stream (which carries size, rate
// and colour range) on fd 3, the raw sound on fd 4. The file name is passed as
// a file: URL, so that no name is ever read as an option or a protocol.
std::vector<std::string> FfmpegArguments(const std::string& mp4_path);

// Opens the output `path` names (its kind by CaptureKindOf). `path_list` is
// where ffmpeg is looked for ($PATH). Null with a one-line reason in `error`.
std::unique_ptr<CaptureOutput> OpenCaptureOutput(const std::string& path, std::string_view path_list,
                                                 std::string& error);

}  // namespace quelm
