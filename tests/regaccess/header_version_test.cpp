// SPDX-License-Identifier: Apache-2.0
// The public header's version macros against the version the build gives the project.
#include <gtest/gtest.h>

#include <string>

#include "earlyio/register_access.h"

namespace {

TEST(HeaderVersion, IsTheProjectsVersion) {
  EXPECT_EQ(std::to_string(EARLYIO_VERSION_MAJOR) + "." + std::to_string(EARLYIO_VERSION_MINOR) +
                "." + std::to_string(EARLYIO_VERSION_PATCH),
            EARLYIO_PROJECT_VERSION);
  // One number that orders releases: 1.2.3 is 0x010203.
  EXPECT_EQ(EARLYIO_VERSION, EARLYIO_VERSION_MAJOR * 0x10000 + EARLYIO_VERSION_MINOR * 0x100 +
                                 EARLYIO_VERSION_PATCH);
}

}  // namespace
