// The stages the frame tick runs into the frame buffer, in the order RunSceneStages calls them.
#pragma once

#include "scene/scene_host.h"
#include "scene/scene_state.h"

namespace quelm {

// curtain.cpp: while CurtainTick < 360; starts the music when it reaches 360.
void Opening_Curtain(SceneState& s, SceneHost& host);
// letters.cpp: backdrop, colour lines, letter positions, the nine letters, the mirror when on.
void Backdrop_And_Letters(SceneState& s);
// bars.cpp: the opening bars (while RevealDone is 0), the closing sequence, the credit strip.
void Opening_Bars(SceneState& s);
void Closing_Sequence(SceneState& s, SceneHost& host);
void Credit_Strip(SceneState& s);

// scene_tick.cpp: step 4 of the frame tick, all stages in order.
void RunSceneStages(SceneState& s, SceneHost& host);

}  // namespace quelm
