// Any bytes through libminimod's C interface: minimod_open refuses them with a
// reason or gives a handle on which every call is safe. Flags, rate, replay
// rules and the piece sizes come from the input's size, the seek targets from
// its first bytes.
#include <minimod/minimod.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::array<int, 4> kRates = {44'100, 8'000, MINIMOD_MIN_SAMPLE_RATE, 96'000};
  char why[64];
  const unsigned flags = ((size & 1) != 0 ? MINIMOD_OPEN_STRICT : 0u) | ((size & 128) != 0 ? MINIMOD_OPEN_MONO : 0u) |
                         ((size & 256) != 0 ? MINIMOD_OPEN_8BIT : 0u);
  const int rate = kRates[(size >> 2) & 3];
  minimod* m = minimod_open_ex(data, size, rate, flags, why, sizeof why);
  if (m == nullptr) {
    if (std::strlen(why) == 0) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if ((size & 2) != 0) minimod_set_replay(m, "intro");
  minimod_set_param(m, MINIMOD_PARAM_REPEAT_COUNT, (size & 8) != 0 ? -1 : 1);
  if ((size & 64) != 0) minimod_set_param(m, MINIMOD_PARAM_GAIN_MILLIBEL, 2400);
  if ((size & 32) != 0) minimod_set_param(m, MINIMOD_PARAM_GAIN_FACTOR, MINIMOD_MAX_GAIN_FACTOR);
  // Two passes have an end; -1 repeats never end.
  if ((minimod_total_frames(m) < 0) != ((size & 8) != 0)) __builtin_trap();
  minimod_sample_info info;
  for (int i = 1; i <= minimod_samples(m); ++i) {
    static_cast<void>(std::strlen(minimod_sample_name(m, i)));
    if (minimod_get_sample_info(m, i, &info) != MINIMOD_OK) __builtin_trap();
  }
  // A song may claim more orders than the 128 the file holds: those have a
  // pattern up to order 127.
  for (int i = 0; i < std::min(minimod_orders(m), 128); ++i)
    if (minimod_order_pattern(m, i) < 0) __builtin_trap();
  for (int i = 0; minimod_warning(m, i) != nullptr; ++i) static_cast<void>(std::strlen(minimod_warning(m, i)));
  static_cast<void>(std::strlen(minimod_title(m)) + std::strlen(minimod_format(m)));
  // About two seconds of song whatever the rate: the Amiga model's cost
  // follows the song's time, and at the lowest rate 5000 frames are 49 s.
  const std::size_t most = std::min<std::size_t>(5000, 2 * static_cast<std::size_t>(rate));
  std::vector<std::int16_t> frames(2 * 5000);
  const std::size_t piece = 1 + size % most;
  std::size_t total = 0;
  for (std::size_t n = 1; n > 0 && total < 2 * static_cast<std::size_t>(rate); total += n) {
    n = minimod_render_raw(m, frames.data(), piece);
    static_cast<void>(minimod_position_order(m) + minimod_position_row(m));
  }
  const std::uint8_t first = size > 0 ? data[0] : 0;
  const std::uint8_t second = size > 1 ? data[1] : 0;
  minimod_seek_order(m, first % 130, second % 66);
  minimod_render_raw(m, frames.data(), most);
  minimod_seek_seconds(m, (first % 30) / 10.0);
  minimod_render(m, frames.data(), most);  // 0 unless 16-bit stereo
  minimod_close(m);
  return 0;
}
