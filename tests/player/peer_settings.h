// libopenmpt set up as the peers are run for comparison: no interpolation,
// no volume ramping, full stereo separation, no Amiga resampler.
#pragma once

#include <libopenmpt/libopenmpt.hpp>

namespace quelm::testing {

inline void UsePeerSettings(openmpt::module& mod) {
  mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  mod.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, 0);
  mod.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 200);
  mod.ctl_set_boolean("render.resampler.emulate_amiga", false);
}

}  // namespace quelm::testing
