#include "gfx/writer.h"

namespace quelm {

void Fill_Writer_Tables(SceneState&) {}

void Writer_Page_Cycle(SceneState&) {}

}  // namespace quelm
