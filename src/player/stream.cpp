// The output side of the player: the audio device, the four sound buffers
// used in rotation, and the player thread that keeps them filled.
#include "player/stream.h"

#include <chrono>
#include <thread>

namespace quelm {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kEndGrace{25};
constexpr milliseconds kEndLimit{5000};
constexpr milliseconds kUnprepareRetry{25};
// After a reset the device has handed every buffer back, so the first
// unprepare succeeds. A device that still says "playing" gets eight retries
// in all (200 ms) and is then closed, which ends its use of the buffers.
constexpr int kUnprepareRetries = 8;

}  // namespace

void TMiniMODStream::Create(std::uint32_t sampleRate, bool stereo, bool bits16, TModOutput output) {
  Destroy();  // a second Create starts afresh
  const bool format_ok = Mod->SetFormat(sampleRate, stereo, bits16);
  if (!format_ok)
    WaveOut = audio::MakeNullAudioDevice(false);  // a refused rate opens nothing
  else if (output.device)
    WaveOut = std::move(output.device);
  else
    WaveOut = audio::MakeNullAudioDevice();
  for (auto& buffer : Buffers) buffer = std::make_unique<audio::AudioBuffer>(Mod->BufferBytes);  // done: free
  BufferIndex = 0;
  Terminated = false;
  if (output.timer) {
    timer_ = output.timer;
  } else {
    own_timer_ = std::make_unique<audio::SteadyPassTimer>();
    timer_ = own_timer_.get();
  }
  thread_ = std::make_unique<audio::PassThread>([this] { PlayerThread(); }, *timer_, kModRefillPeriod);
}

void TMiniMODStream::SetOutputGain(std::int32_t gain) {
  const std::lock_guard lock(Lock);
  Mod->OutputGain = gain;
}

bool TMiniMODStream::LoadModule(std::span<const std::uint8_t> image, TModReplay replay, bool strictLoad) {
  const std::lock_guard lock(Lock);
  Mod->Replay = replay;
  Mod->StrictLoad = strictLoad;
  return Mod->LoadModule(image);
}

void TMiniMODStream::PlayerThread() {
  if (Terminated) return;
  const std::lock_guard lock(Lock);
  FillBuffers();
}

void TMiniMODStream::FillBuffers() {
  for (int attempt = 0; attempt < 4; ++attempt) {
    audio::AudioBuffer& h = *Buffers[BufferIndex];
    if (!h.done.load(std::memory_order_acquire)) continue;
    if (WaveOut->Unprepare(h) == audio::AudioStatus::kStillPlaying) continue;
    h.done.store(false, std::memory_order_relaxed);
    Mod->RenderBuffer(h.data);
    WaveOut->Prepare(h);
    WaveOut->Write(h);
    BufferIndex = (BufferIndex + 1) % 4;
  }
}

bool TMiniMODStream::Play(std::uint8_t startOrder) {
  if (!thread_) return false;
  // The replay state below is the thread's: make sure it is parked between
  // passes (it is, unless Play follows Play) before touching it.
  thread_->Suspend();
  if (!Mod->StartAt(startOrder)) Mod->ResetReplay();
  BufferIndex = 0;
  if (!Mod->Loaded) return false;
  thread_->Resume();
  return true;
}

void TMiniMODStream::Resume() {
  if (thread_ && Mod->Loaded) thread_->Resume();
}

void TMiniMODStream::Stop() {
  // Parks the thread between two passes: it never stops while it holds Lock
  // or is inside a device call. What is queued plays on.
  if (thread_) thread_->Suspend();
}

void TMiniMODStream::Destroy() {
  if (!thread_ && !WaveOut) return;  // never created, or destroyed already
  {
    const std::lock_guard lock(Lock);
    Terminated = true;
  }
  thread_ended_late_ = thread_ && !thread_->End(kEndGrace, kEndLimit);
  thread_.reset();
  Mod->Clear();
  if (WaveOut) {
    WaveOut->Reset();
    int retries = kUnprepareRetries;
    for (auto& buffer : Buffers) {
      if (!buffer) continue;
      while (WaveOut->Unprepare(*buffer) == audio::AudioStatus::kStillPlaying && retries > 0) {
        --retries;
        std::this_thread::sleep_for(kUnprepareRetry);
      }
    }
    WaveOut->Reset();
    WaveOut->Close();
  }
  WaveOut.reset();
  for (auto& buffer : Buffers) buffer.reset();
  own_timer_.reset();
  timer_ = nullptr;
}

}  // namespace quelm
