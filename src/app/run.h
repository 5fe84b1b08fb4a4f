// The quelm program after its command line has been read.
#pragma once

#include "app/options.h"

namespace quelm {

// Builds the display, the form and the loop the options ask for and runs the
// intro to its end. The process exit code.
int RunQuelm(const Options& options);

}  // namespace quelm
