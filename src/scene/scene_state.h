// The scene record: every variable, table and picture the intro draws from,
// plus the frame buffer it draws into. One instance, owned by the main form,
// created once and passed by reference; nothing here is global.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace quelm {

inline constexpr int kFrameWidth = 1024;
inline constexpr int kFrameHeight = 768;
inline constexpr int kFrameStride = 4096;  // bytes per row: blue, green, red, 0
using FrameBuffer = std::array<std::uint8_t, kFrameStride * kFrameHeight>;

inline constexpr int kLogoWidth = 625;
inline constexpr int kLogoHeight = 165;
inline constexpr int kLogoStride = 2500;
using LogoPicture = std::array<std::uint8_t, kLogoStride * kLogoHeight>;
using ColourLine = std::array<std::uint8_t, kFrameStride>;

inline constexpr int kWriterWidth = 960;
inline constexpr int kWriterHeight = 260;
using WriterRaster = std::array<std::uint8_t, kWriterWidth * kWriterHeight>;

inline constexpr int kCurtainTicks = 360;
inline constexpr int kColumnCount = 32;
inline constexpr int kLetterCount = 9;

// Text-page cycle phases (WriterState).
inline constexpr std::int32_t kWriterHold = 0;
inline constexpr std::int32_t kWriterFadeIn = 1;
inline constexpr std::int32_t kWriterFadeOut = 2;

struct SceneState {
  // Keyboard toggles and phase flags (bytes holding 0 or 1).
  std::uint8_t QuitRequested = 0;  // Esc
  std::uint8_t ShowFps = 0;        // F1
  std::uint8_t ShadowWriter = 1;   // F2
  std::uint8_t LogoShader = 1;     // F3
  std::uint8_t MirrorEffect = 1;   // F4
  std::uint8_t RevealDone = 0;     // the opening bars have all gone

  // Opening curtain: 0..360, 360 means the main scene runs.
  std::int32_t CurtainTick = 0;
  std::array<std::int32_t, kCurtainTicks + 1> CurtainTable{};  // curtain top row per tick

  // Swinging letters: 1024 units per turn, never wrapped.
  std::int32_t SwingAngle = 0;
  std::array<std::int32_t, kLetterCount> LetterX{134};  // only entry 0's start value is read
  std::int32_t LetterOrderReversed = 0;

  // Column bars and the closing fall.
  std::array<std::int32_t, kColumnCount> ColumnLevel{};  // entry j starts at j + 32
  std::array<std::int32_t, kColumnCount> FallStep{};     // entry j starts at 1 - j
  std::array<std::int32_t, 40> FallTable{};              // top row per fall step

  // Text pages.
  std::int32_t WriterCursor = 0;  // byte index into the page text
  std::int32_t WriterState = kWriterFadeIn;
  std::int32_t WriterHold = 0;
  std::int32_t WriterFadeLevel = 0;
  std::array<std::int32_t, kWriterHeight> WriterRowDelay{};
  std::array<std::int32_t, 128> WriterDropTable{};
  WriterRaster WriterBitmap{};

  // Pictures computed at start-up.
  ColourLine GfxLine{};
  LogoPicture LogoImage{};

  FrameBuffer Frame{};

  std::uint8_t* Row(int y) { return Frame.data() + static_cast<std::ptrdiff_t>(y) * kFrameStride; }
  const std::uint8_t* Row(int y) const { return Frame.data() + static_cast<std::ptrdiff_t>(y) * kFrameStride; }
};

// The record is several megabytes: always on the heap.
std::unique_ptr<SceneState> MakeSceneState();

// Start values of the scene variables and the start-up tables (curtain, fall),
// independent of any asset.
void ResetSceneVariables(SceneState& s);
void FillCurtainTable(std::array<std::int32_t, kCurtainTicks + 1>& table);
void FillFallTable(std::array<std::int32_t, 40>& table);

// Everything the form's creation handler prepares for the scene, in its order:
// flags, text tables, letters, first text page, colour line and logo, bars, curtain.
void PrepareScene(SceneState& s);

}  // namespace quelm
