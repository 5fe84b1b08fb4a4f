#include "platform/display_web.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "platform/keys.h"
#include "platform/rgba.h"

namespace quelm::platform {
namespace {

// The canvas takes RGBA rows; the frame is blue, green, red, 0.
#if defined(__wasm_simd128__)
inline v128_t ToRgba4(const std::uint8_t* s) { return RgbaVector(wasm_v128_load(s)); }
inline bool Differ4(const std::uint8_t* s, const std::uint8_t* to) {
  return wasm_v128_any_true(wasm_v128_xor(ToRgba4(s), wasm_v128_load(to)));
}
#endif

inline std::uint32_t ToRgba1(const std::uint8_t* s) {
  std::uint32_t p;
  std::memcpy(&p, s, 4);
  return RgbaOf(p);
}
inline bool Differ1(const std::uint8_t* s, const std::uint8_t* to) {
  std::uint32_t v;
  std::memcpy(&v, to, 4);
  return ToRgba1(s) != v;
}

// The first pixel of a row whose RGBA form differs from `to`, in steps of a
// vector; `w` when none does.
int FirstChange(const std::uint8_t* s, const std::uint8_t* to, int w) {
  int x = 0;
#if defined(__wasm_simd128__)
  for (; x + 4 <= w; x += 4)
    if (Differ4(s + 4 * x, to + 4 * x)) return x;
#endif
  for (; x < w; ++x)
    if (Differ1(s + 4 * x, to + 4 * x)) return x;
  return w;
}

// One past the last pixel that differs, searching from the right down to `left`.
int LastChange(const std::uint8_t* s, const std::uint8_t* to, int left, int w) {
  int x = w;
#if defined(__wasm_simd128__)
  for (; x > left && x % 4 != 0; --x)
    if (Differ1(s + 4 * (x - 1), to + 4 * (x - 1))) return x;
  for (; x - 4 >= left; x -= 4)
    if (Differ4(s + 4 * (x - 4), to + 4 * (x - 4))) return x;
#endif
  for (; x > left; --x)
    if (Differ1(s + 4 * (x - 1), to + 4 * (x - 1))) return x;
  return left;
}

void ToRgba(const std::uint8_t* s, std::uint8_t* to, int left, int right) {
  int x = left;
#if defined(__wasm_simd128__)
  for (; x + 4 <= right; x += 4) wasm_v128_store(to + 4 * x, ToRgba4(s + 4 * x));
#endif
  for (; x < right; ++x) {
    const std::uint32_t v = ToRgba1(s + 4 * x);
    std::memcpy(to + 4 * x, &v, 4);
  }
}

// Brings the RGBA rows `to` (the frame last presented) up to the frame
// `from`, writing only what changed: a frame of the intro mostly changes in a
// part of the screen, and what did not change need not be written here nor
// put on the canvas. The presentation pass has already written the pixels it
// changed (`to` is the surface's mirror) and marked their span; a rewritten
// row is compared, and the span of its changes converted. The rectangle of
// the changes.
Rect UpdateRgba(const Surface& from, std::uint8_t* to) {
  const int w = from.Width();
  const std::vector<RowChange>& marks = from.RowChanges();
  Rect changed{w, from.Height(), 0, 0};
  for (int y = 0; y < from.Height(); ++y, to += 4 * static_cast<std::ptrdiff_t>(w)) {
    RowChange c = marks.empty() ? RowChange{0, 0, true} : marks[static_cast<std::size_t>(y)];
    if (c.rewritten) {
      const std::uint8_t* s = from.Row(y);
      const int left = FirstChange(s, to, w);
      if (left < w) {
        const int right = LastChange(s, to, left, w);
        ToRgba(s, to, left, right);
        c.left = c.right > c.left ? std::min(c.left, left) : left;
        c.right = std::max(c.right, right);
      }
    }
    if (c.right <= c.left) continue;
    changed.left = std::min(changed.left, c.left);
    changed.right = std::max(changed.right, c.right);
    changed.top = std::min(changed.top, y);
    changed.bottom = y + 1;
  }
  return changed;
}

// The page's presenter (web/present.js), if there is one.
EM_JS(int, WebHasPresenter, (), { return Module.quelmScreen ? 1 : 0; });
EM_JS(void, WebPresent, (const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h),
      { Module.quelmScreen.present(HEAPU8, rgba, width, height, x, y, w, h); });

EM_JS(void, WebSetTitle, (const char* text), { document.title = UTF8ToString(text); });
EM_JS(int, WebScreenWidth, (), { return screen.width | 0; });
EM_JS(int, WebScreenHeight, (), { return screen.height | 0; });
EM_JS(int, WebPageHidden, (), { return document.hidden ? 1 : 0; });
EM_JS(int, WebFullScreenNow, (), { return document.fullscreenElement ? 1 : 0; });
EM_JS(int, WebFullScreenPending, (), { return Module.quelmFullScreenPending ? 1 : 0; });

// The whole page goes full screen, so that its own layout centres and scales
// the canvas there as well. The request needs a recent user gesture; a key
// press a few milliseconds earlier counts as one.
// The formatter would split JavaScript's => in two.
// clang-format off
EM_JS(void, WebEnterFullScreen, (), {
  const page = document.documentElement;
  if (document.fullscreenElement || !page.requestFullscreen) return;
  Module.quelmFullScreenPending = true;
  page.requestFullscreen().catch(() => {}).finally(() => { Module.quelmFullScreenPending = false; });
});

EM_JS(void, WebLeaveFullScreen, (), {
  if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(() => {});
});
// clang-format on

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void* self) {
  return static_cast<WebDisplay*>(self)->KeyDown(e->key, e->altKey != 0, e->shiftKey != 0, e->ctrlKey != 0,
                                                 e->repeat != 0)
             ? EM_TRUE
             : EM_FALSE;
}

}  // namespace

std::int64_t WebClock::NowMicros() { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

WebDisplay::WebDisplay(WebDisplayOptions options) : options_(options) {
  back_ = std::make_unique<Surface>(1024, 768);
  back_->TrackRowChanges();
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &OnKeyDown);
}

WebDisplay::~WebDisplay() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
}

void WebDisplay::SetCaption(const std::string& caption) { WebSetTitle(caption.c_str()); }

void WebDisplay::DesktopSize(int& width, int& height) {
  width = WebScreenWidth();
  height = WebScreenHeight();
}

bool WebDisplay::Initialize(const DisplaySettings& settings) {
  settings_ = settings;
  if (back_->Width() != settings.surface_width || back_->Height() != settings.surface_height) {
    back_ = std::make_unique<Surface>(settings.surface_width, settings.surface_height);
    back_->TrackRowChanges();
  }
  if (!settings.full_screen)
    placement_ = {settings.left, settings.top, settings.client_width, settings.client_height, false};
  if (options_.full_screen_api) {
    if (settings.full_screen)
      WebEnterFullScreen();
    else
      WebLeaveFullScreen();
  }
  initialized_ = true;
  return true;
}

// The canvas keeps what it shows: the last frame stays on the page.
void WebDisplay::Finalize() { initialized_ = false; }

bool WebDisplay::CanDraw() {
  if (!initialized_) return false;
  return !(options_.watch_visibility && WebPageHidden() != 0);
}

// The page's surfaces are in the module's memory: never lost, never refused.
std::unique_ptr<Surface> WebDisplay::CreateSurface(int width, int height) {
  auto surface = std::make_unique<Surface>(width, height);
  surface->SetSteady();
  return surface;
}

void WebDisplay::Flip() {
  if (!initialized_) return;
  flipped_ = true;
  if (options_.clock != nullptr) options_.clock->AdvanceMicros(TickPeriodMicros(options_.hz));
}

void WebDisplay::Present() {
  if (!flipped_) return;
  flipped_ = false;
  Repaint();
}

void WebDisplay::Repaint(bool whole) {
  if (WebHasPresenter() == 0) return;
  const int w = back_->Width(), h = back_->Height();
  const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
  if (rgba_.size() != bytes || whole) {
    rgba_.assign(bytes, 0);
    back_->TrackRowChanges();
  }
  const Rect r = UpdateRgba(*back_, rgba_.data());
  back_->ClearRowChanges();
  // From now on the presentation pass keeps the RGBA rows up to date itself.
  back_->MirrorRgba(rgba_.data());
  if (r.right > r.left) WebPresent(rgba_.data(), w, h, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool WebDisplay::TakeFullScreenLost() {
  if (!options_.full_screen_api || !initialized_ || !settings_.full_screen) return false;
  return WebFullScreenPending() == 0 && WebFullScreenNow() == 0;
}

void WebDisplay::PollEvents(std::vector<DisplayEvent>& out, int) {
  while (!events_.empty()) {
    out.push_back(events_.front());
    events_.pop_front();
  }
}

bool WebDisplay::KeyDown(const char* key, bool alt, bool shift, bool ctrl, bool repeat) {
  struct Named {
    const char* name;
    std::uint16_t vk;
  };
  static constexpr Named kKeys[] = {{"Enter", kVkReturn}, {"Escape", kVkEscape}, {" ", kVkSpace}, {"F1", kVkF1},
                                    {"F2", kVkF2},        {"F3", kVkF3},         {"F4", kVkF4}};
  for (const Named& k : kKeys) {
    if (std::strcmp(key, k.name) != 0) continue;
    ShiftState shift_state = 0;
    if (shift) shift_state |= kShift;
    if (alt) shift_state |= kAlt;
    if (ctrl) shift_state |= kCtrl;
    DisplayEvent e;
    e.kind = DisplayEvent::Kind::kKeyDown;
    e.key = {k.vk, shift_state, repeat};
    events_.push_back(e);
    // Plain Enter is not the intro's, but Alt+Enter is.
    return k.vk != kVkReturn || alt;
  }
  return false;
}

}  // namespace quelm::platform
