// Text pages: the rasteriser and the fade-in / hold / fade-out cycle.
#pragma once

#include "scene/scene_state.h"

namespace quelm {

// WriterDropTable and WriterRowDelay, at start-up.
void Fill_Writer_Tables(SceneState& s);
// Rasterises the page at WriterCursor into WriterBitmap and moves the cursor past it.
void Intro_Writer(SceneState& s);
// One tick of the page cycle, drawing into the frame buffer.
void Writer_Page_Cycle(SceneState& s);

}  // namespace quelm
