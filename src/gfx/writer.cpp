#include "gfx/writer.h"

namespace quelm {

void Intro_Writer(SceneState& s) { s.WriterState = kWriterFadeIn; }

}  // namespace quelm
