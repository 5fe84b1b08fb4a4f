// TMiniMODStream: the player's output side. It owns a TMiniMOD engine and
// streams it to an audio device through four sound buffers used in rotation,
// refilled by a thread of its own every refill period. Lock serialises the
// thread's refill passes, LoadModule and the stop request; nothing else takes it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "audio/audio_device.h"
#include "audio/pass_thread.h"
#include "audio/pass_timer.h"
#include "engine/minimod.h"

namespace quelm {

// The pause between two refill passes of the player thread.
inline constexpr std::chrono::milliseconds kModRefillPeriod{50};

// What Create plays on: a device opened for the stream's format (for the
// speakers, audio::OpenSdlAudioDevice), and the clock that paces the
// player thread. Left empty: the null device (silence) and the system clock.
struct TModOutput {
  std::unique_ptr<audio::AudioDevice> device;
  audio::PassTimer* timer = nullptr;  // must outlive the player's thread
};

class TMiniMODStream {
 public:
  TMiniMODStream() = default;
  TMiniMODStream(const TMiniMODStream&) = delete;
  TMiniMODStream& operator=(const TMiniMODStream&) = delete;
  ~TMiniMODStream() { Destroy(); }

  // Sets the engine's format, takes the device, allocates the four buffers
  // and starts the player thread parked. A refused rate leaves the format as
  // it was and opens no device: the stream then runs silently.
  void Create(std::uint32_t sampleRate, bool stereo, bool bits16, TModOutput output = {});
  // The engine's LoadModule, under Lock: safe while the thread runs. The
  // replay profile and loading mode are set with it (the intro's by default).
  bool LoadModule(std::span<const std::uint8_t> image, TModReplay replay = TModReplay::kIntro, bool strictLoad = true);
  // The engine's OutputGain, under Lock: takes effect with the next buffer.
  void SetOutputGain(std::int32_t gain);
  // The song from its beginning (or from order position startOrder, see
  // TMiniMOD::StartAt); lets the thread run when a module is loaded.
  bool Play(std::uint8_t startOrder = 0);
  // Lets a stopped thread run on from where the song stood (a pause's end).
  void Resume();
  // Runs change(engine) under Lock: a seek, a new gain or sound options
  // while the thread runs, taking effect with the next buffer.
  template <typename Change>
  void Edit(Change change) {
    const std::lock_guard lock(Lock);
    change(*Mod);
  }
  // Parks the thread between two passes; what is queued plays on.
  void Stop();
  // Ends the thread, cuts the sound, frees the song, the buffers and the
  // device. Also run by the destructor; a second call does nothing.
  void Destroy();
  // The engine, for reading. While the thread runs, only what the refill
  // passes leave alone (the song as loaded) may be read without Lock.
  const TMiniMOD& Engine() const { return *Mod; }

  // A read-only view of the output side, for the owner and for tests.
  // The buffer the next refill takes, 0..3.
  std::uint32_t NextBuffer() const { return BufferIndex; }
  // Buffer i (0..3): its done flag and data as the device sees them; null
  // before Create and after Destroy.
  const audio::AudioBuffer* Buffer(std::size_t i) const { return Buffers.at(i).get(); }
  // Whether a device or a player thread is still held (neither after Destroy).
  bool HasDevice() const { return WaveOut != nullptr; }
  bool HasThread() const { return thread_ != nullptr; }
  // The last Destroy found the thread still inside a pass past its bounds
  // (it was then waited for); for the owner to report.
  bool ThreadEndedLate() const { return thread_ended_late_; }

 private:
  // One round of the player thread between its sleeps: FillBuffers under Lock.
  void PlayerThread();
  // One refill pass: up to four finished buffers, strictly in ring order.
  void FillBuffers();

  std::unique_ptr<audio::AudioDevice> WaveOut;
  std::array<std::unique_ptr<audio::AudioBuffer>, 4> Buffers{};  // BufferBytes each
  std::uint32_t BufferIndex = 0;                                 // 0..3: the buffer the next refill takes
  std::unique_ptr<audio::PassTimer> own_timer_;                  // when Create was given none
  audio::PassTimer* timer_ = nullptr;
  std::unique_ptr<audio::PassThread> thread_;
  std::atomic<bool> Terminated{false};  // asks the player thread to end
  bool thread_ended_late_ = false;

  // Guards the engine while the thread may run a pass.
  std::mutex Lock;

  // On the heap: the record with its mix buffer is large.
  std::unique_ptr<TMiniMOD> Mod = std::make_unique<TMiniMOD>();
};

}  // namespace quelm
