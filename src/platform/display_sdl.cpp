#include "platform/display_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display_modes.h"

namespace quelm::platform {
namespace {

// SDL key codes to the virtual-key codes the form knows; 0 for the rest.
std::uint16_t VirtualKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kVkReturn;
    case SDLK_ESCAPE:
      return kVkEscape;
    case SDLK_SPACE:
      return kVkSpace;
    case SDLK_F1:
      return kVkF1;
    case SDLK_F2:
      return kVkF2;
    case SDLK_F3:
      return kVkF3;
    case SDLK_F4:
      return kVkF4;
    default:
      return 0;
  }
}

ShiftState ShiftFrom(Uint16 mod) {
  ShiftState s = 0;
  if ((mod & KMOD_SHIFT) != 0) s |= kShift;
  if ((mod & KMOD_ALT) != 0) s |= kAlt;
  if ((mod & KMOD_CTRL) != 0) s |= kCtrl;
  return s;
}

// A display refreshing within a hertz of the tick rate paces it by its vsync.
bool RefreshMatches(int refresh_hz, int hz) { return refresh_hz > 0 && std::abs(refresh_hz - hz) <= 1; }

}  // namespace

std::unique_ptr<SdlDisplay> SdlDisplay::Open(Clock& clock, int hz, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a display (") + SDL_GetError() + "); --headless runs without one";
    return nullptr;
  }
  // With no display to reach SDL falls back to drivers that show nothing;
  // unless someone asked for one of them, that run would be invisible.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (wanted == nullptr || *wanted == '\0') &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    error = std::string("there is no display to show the intro on (SDL found only its '") + driver +
            "' video driver: no DISPLAY or WAYLAND_DISPLAY); --headless or --capture run without one";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_Window* window =
      SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768, SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    error = std::string("cannot create the window (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return std::unique_ptr<SdlDisplay>(new SdlDisplay(clock, hz, window));
}

SdlDisplay::SdlDisplay(Clock& clock, int hz, SDL_Window* window)
    : clock_(clock), hz_(hz), window_(window), back_(std::make_unique<Surface>(1024, 768)) {}

SdlDisplay::~SdlDisplay() {
  Finalize();
  if (arrow_ != nullptr) SDL_FreeCursor(arrow_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlDisplay::SetCaption(const std::string& caption) {
  caption_ = caption;
  SDL_SetWindowTitle(window_, caption.c_str());
}

void SdlDisplay::DesktopSize(int& width, int& height) {
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) != 0) mode.w = 1024, mode.h = 768;
  width = mode.w;
  height = mode.h;
}

WindowPlacement SdlDisplay::GetPlacement() {
  WindowPlacement p;
  SDL_GetWindowPosition(window_, &p.left, &p.top);
  SDL_GetWindowSize(window_, &p.width, &p.height);
  p.maximized = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
  return p;
}

void SdlDisplay::SetPlacement(const WindowPlacement& p) {
  SDL_RestoreWindow(window_);
  SDL_SetWindowSize(window_, p.width, p.height);
  SDL_SetWindowPosition(window_, p.left, p.top);
  if (p.maximized) SDL_MaximizeWindow(window_);
}

void SdlDisplay::ReportError(const std::string& message) {
  reports_.push_back(message);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption_.c_str(), message.c_str(), nullptr);
}

void SdlDisplay::CoverDisplay(int index, int width, int height) {
  // Full screen is a request to the window manager. Where there is none the
  // window keeps its own place and size while SDL renders for the whole
  // screen, which shows an enlarged corner of the frame: place it over the
  // display, as the window manager would. Done before the switch, it moves a
  // window already shown; after it, it sets where SDL puts a window that is
  // not shown yet.
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(index, &bounds) != 0) return;
  SDL_SetWindowSize(window_, width, height);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
}

bool SdlDisplay::EnterExclusiveFullScreen(const DisplaySettings& settings) {
  int index = SDL_GetWindowDisplayIndex(window_);
  if (index < 0) index = 0;
  std::vector<DisplayModeInfo> modes;
  std::vector<SDL_DisplayMode> sdl_modes;
  const int count = SDL_GetNumDisplayModes(index);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(index, i, &m) != 0) continue;
    modes.push_back({m.w, m.h, static_cast<int>(SDL_BYTESPERPIXEL(m.format)) * 8, m.refresh_rate,
                     static_cast<int>(sdl_modes.size())});
    sdl_modes.push_back(m);
  }
  const auto chosen = ChooseFullScreenMode(modes, settings.width, settings.height, settings.bit_count, hz_);
  if (!chosen) return false;
  if (SDL_SetWindowDisplayMode(window_, &sdl_modes[static_cast<std::size_t>(chosen->backend_index)]) != 0) return false;
  CoverDisplay(index, chosen->width, chosen->height);
  if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) return false;
  CoverDisplay(index, chosen->width, chosen->height);
  return true;
}

bool SdlDisplay::Initialize(const DisplaySettings& settings) {
  Finalize();
  settings_ = settings;
  if (settings.full_screen) {
    bool desktop = settings.full_screen_kind == FullScreenKind::kDesktop;
    if (!desktop && !EnterExclusiveFullScreen(settings)) {
      // No mode of the wanted kind: say so, then show the frame scaled over
      // the desktop rather than not at all.
      ReportError(DisplayModeError(settings.width, settings.height, settings.bit_count));
      desktop = true;
    }
    if (desktop) {
      int index = SDL_GetWindowDisplayIndex(window_);
      if (index < 0) index = 0;
      SDL_DisplayMode mode{};
      const bool known = SDL_GetDesktopDisplayMode(index, &mode) == 0;
      if (known) CoverDisplay(index, mode.w, mode.h);
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      if (known) CoverDisplay(index, mode.w, mode.h);
    }
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowResizable(window_, SDL_FALSE);
    SDL_SetWindowSize(window_, settings.client_width, settings.client_height);
    SDL_SetWindowPosition(window_, settings.left, settings.top);
  }
  if (settings.cursor_visible) {
    if (arrow_ == nullptr) arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow_ != nullptr) SDL_SetCursor(arrow_);
  }
  SDL_ShowCursor(settings.cursor_visible ? SDL_ENABLE : SDL_DISABLE);
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  if (SDL_Surface* surface = DirectWindowSurface(settings); surface != nullptr) {
    window_surface_ = true;
    if (back_->Width() != settings.surface_width || back_->Height() != settings.surface_height)
      back_ = std::make_unique<Surface>(settings.surface_width, settings.surface_height);
    // The window surface has no vsync: the pacer's own wait keeps the rate.
    pacer_.emplace(clock_, hz_, false);
    ready_ = true;
    return true;
  }
  if (!MakeRenderer(settings)) {
    ReportError(std::string("Display cannot be initialized (") + SDL_GetError() + ")");
    Finalize();
    return false;
  }
  return true;
}

bool SdlDisplay::MakeRenderer(const DisplaySettings& settings) {
  SDL_DisplayMode current{};
  int refresh = 0;
  if (SDL_GetWindowDisplayMode(window_, &current) == 0) refresh = current.refresh_rate;
  const bool want_vsync = RefreshMatches(refresh, hz_);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | (want_vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  const bool vsync = want_vsync && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  // The frame keeps its aspect and is centred; bars fill the rest.
  SDL_RenderSetLogicalSize(renderer_, settings.surface_width, settings.surface_height);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, settings.surface_width,
                               settings.surface_height);
  if (texture_ == nullptr) return false;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  // One to one or a whole multiple shows the exact pixels; at any other
  // scale smoothing looks better.
  const int scale = std::min(out_w / settings.surface_width, out_h / settings.surface_height);
  const bool whole =
      scale >= 1 && (out_w == scale * settings.surface_width || out_h == scale * settings.surface_height);
  SDL_SetTextureScaleMode(texture_, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  if (back_->Width() != settings.surface_width || back_->Height() != settings.surface_height)
    back_ = std::make_unique<Surface>(settings.surface_width, settings.surface_height);
  pacer_.emplace(clock_, hz_, vsync);
  ready_ = true;
  return true;
}

SDL_Surface* SdlDisplay::DirectWindowSurface(const DisplaySettings& settings) {
  // By default SDL backs a window surface with a texture and a renderer of
  // its own, which would add the upload this path is there to save; the
  // platform's own framebuffer (shared memory on X11) takes the rows as they are.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Full screen changes the window's size behind our back (the window
  // manager, a mode switch): the renderer, which scales, is the safe choice.
  if (settings.full_screen) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return nullptr;
  const SDL_PixelFormat* f = surface->format;
  // Blue, green, red and an unused byte in memory, as the back surface has them.
  const bool bgrx =
      f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u && f->Bmask == 0x000000FFu;
  if (bgrx && surface->w == settings.surface_width && surface->h == settings.surface_height) return surface;
  return nullptr;
}

bool SdlDisplay::FlipToWindowSurface() {
  // Asked anew each flip: SDL makes a new surface after the window's size changed.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->w != back_->Width() || surface->h != back_->Height()) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return true;
  auto* bits = static_cast<std::uint8_t*>(surface->pixels);
  const auto row_bytes = static_cast<std::size_t>(back_->Width()) * 4;
  if (surface->pitch == back_->Pitch()) {
    std::memcpy(bits, back_->Row(0), row_bytes * static_cast<std::size_t>(back_->Height()));
  } else {
    for (int y = 0; y < back_->Height(); ++y)
      std::memcpy(bits + static_cast<std::ptrdiff_t>(y) * surface->pitch, back_->Row(y), row_bytes);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
  return true;
}

void SdlDisplay::Finalize() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
  ready_ = false;
  window_surface_ = false;
  pacer_.reset();
  // Leaving full screen gives the display its desktop mode back.
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) SDL_SetWindowFullscreen(window_, 0);
}

bool SdlDisplay::CanDraw() {
  if (!ready_) return false;
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

std::unique_ptr<Surface> SdlDisplay::CreateSurface(int width, int height) {
  return std::make_unique<Surface>(width, height);
}

void SdlDisplay::Flip() {
  if (!ready_) return;
  if (window_surface_) {
    if (FlipToWindowSurface()) {
      pacer_->AfterPresent();
      return;
    }
    // The window no longer shows the frame pixel for pixel: go on with the renderer.
    window_surface_ = false;
    pacer_.reset();
    if (!MakeRenderer(settings_)) {
      ready_ = false;
      return;
    }
  }
  SDL_UpdateTexture(texture_, nullptr, back_->Row(0), back_->Pitch());
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  pacer_->AfterPresent();
}

void SdlDisplay::PollEvents(std::vector<DisplayEvent>& out, int wait_ms) {
  SDL_Event e;
  bool have = SDL_PollEvent(&e) != 0;
  if (!have && wait_ms > 0) have = SDL_WaitEventTimeout(&e, wait_ms) != 0;
  while (have) {
    if (e.type == SDL_QUIT) {
      out.push_back({DisplayEvent::Kind::kClose, {}});
    } else if (e.type == SDL_KEYDOWN) {
      const std::uint16_t key = VirtualKey(e.key.keysym.sym);
      const ShiftState shift = ShiftFrom(e.key.keysym.mod);
      if (key != 0) out.push_back({DisplayEvent::Kind::kKeyDown, {key, shift, e.key.repeat != 0}});
      // Alt+F4 closes the window also where no window manager does it.
      if (key == kVkF4 && (shift & kAlt) != 0 && e.key.repeat == 0) out.push_back({DisplayEvent::Kind::kClose, {}});
    }
    have = SDL_PollEvent(&e) != 0;
  }
}

}  // namespace quelm::platform
