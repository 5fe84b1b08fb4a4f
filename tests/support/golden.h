// Golden pictures: a frame compared pixel by pixel with tests/golden/<name>.png.
// QUELM_UPDATE_GOLDEN=1 in the environment rewrites the golden file instead.
// On a mismatch the actual picture and a diff picture (differing pixels red on
// a dimmed copy of the expected one) go to <build>/golden-diff/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quelm::testing {

::testing::AssertionResult MatchesGolden(const std::string& name, const std::uint8_t* bgrx, int width, int height,
                                         int stride);

}  // namespace quelm::testing
