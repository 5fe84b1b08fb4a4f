// The scene record: every variable, table and picture the intro draws from,
// plus the frame buffer it draws into. One instance, owned by the main form,
// created once and passed by reference; nothing here is global.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "gfx/frame.h"
#include "gfx/logo.h"
#include "gfx/writer.h"

namespace quelm {

inline constexpr int kCurtainTicks = 360;
inline constexpr int kColumnCount = 32;
inline constexpr int kLetterCount = 9;
inline constexpr int kFallSteps = 40;

// The text pages' variables (WriterCursor, WriterBitmap, ...) are the gfx
// writer's own record, a base here so that the writer routines take just
// that part and the record keeps one flat set of names.
struct SceneState : WriterPage {
  // Keyboard toggles and phase flags.
  bool QuitRequested = false;  // Esc
  bool ShowFps = false;        // F1
  bool ShadowWriter = true;    // F2
  bool LogoShader = true;      // F3
  bool MirrorEffect = true;    // F4
  bool RevealDone = false;     // the opening bars have all gone

  // Opening curtain: 0..360, 360 means the main scene runs.
  std::int32_t CurtainTick = 0;
  std::array<std::int32_t, kCurtainTicks + 1> CurtainTable{};  // curtain top row per tick

  // Swinging letters: 1024 units per turn, never wrapped.
  std::int32_t SwingAngle = 0;
  std::array<std::int32_t, kLetterCount> LetterX{134};  // only entry 0's start value is read
  bool LetterOrderReversed = false;

  // Column bars and the closing fall.
  std::array<std::int32_t, kColumnCount> ColumnLevel{};  // entry j starts at j + 32
  std::array<std::int32_t, kColumnCount> FallStep{};     // entry j starts at 1 - j
  std::array<std::int32_t, kFallSteps> FallTable{};      // top row per fall step

  // Pictures computed at start-up.
  ColourLine GfxLine{};
  LogoPicture LogoImage{};

  FrameBuffer Frame{};

  FrameView View() { return ViewOf(Frame); }
  std::uint8_t* Row(int y) { return Frame.data() + static_cast<std::ptrdiff_t>(y) * kFrameStride; }
  const std::uint8_t* Row(int y) const { return Frame.data() + static_cast<std::ptrdiff_t>(y) * kFrameStride; }
};

// The record is several megabytes: always on the heap.
std::unique_ptr<SceneState> MakeSceneState();

// Start values of the scene variables and the start-up tables (curtain, fall),
// independent of any asset.
void ResetSceneVariables(SceneState& s);
void FillCurtainTable(std::array<std::int32_t, kCurtainTicks + 1>& table);
void FillFallTable(std::array<std::int32_t, kFallSteps>& table);

// Everything the form's creation handler prepares for the scene, in its order:
// flags, text tables, letters, first text page, colour line and logo, bars, curtain.
void PrepareScene(SceneState& s);

}  // namespace quelm
