// The stages the frame tick runs into the frame buffer, in the order RunSceneStages calls them.
#pragma once

#include "scene/scene_requests.h"
#include "scene/scene_state.h"

namespace quelm {

// curtain.cpp: while CurtainTick < 360; asks for the music when it reaches 360.
SceneRequests Opening_Curtain(SceneState& s);
// letters.cpp: backdrop, colour lines, letter positions, the nine letters, the mirror when on.
void Backdrop_And_Letters(SceneState& s);
// bars.cpp: the opening bars (until RevealDone), the closing sequence, the credit strip.
void Opening_Bars(SceneState& s);
// In its last tick (FallStep[31] at 65) asks to stop and destroy the player and close.
SceneRequests Closing_Sequence(SceneState& s);
void Credit_Strip(SceneState& s);

// scene_tick.cpp: step 4 of the frame tick, all stages in order; what they asked for.
SceneRequests RunSceneStages(SceneState& s);

}  // namespace quelm
