// Natively there is no profile file: every read answers its default.
#include <gtest/gtest.h>

#include "vidkit/platform/profile.h"

namespace {

// With no profile file, every read returns its default. An 8-byte buffer keeps 7 characters plus
// the terminator ("longer "), and a null default gives an empty string with length 0.
TEST(ProfileNative, AnswersTheDefaults) {
  EXPECT_EQ(vidkit::profile_int("Skarn", "Debug", 0), 0);
  EXPECT_EQ(vidkit::profile_int("QEL Video Tools", "JPEGLevel", 100), 100);
  char text[8];
  EXPECT_EQ(vidkit::profile_string("QEL Video Tools", "ZervaQuickPlay", "/q /l", text, sizeof text), 5u);
  EXPECT_STREQ(text, "/q /l");
  EXPECT_EQ(vidkit::profile_string("s", "k", "longer than eight", text, sizeof text), 7u);
  EXPECT_STREQ(text, "longer ");
  EXPECT_EQ(vidkit::profile_string("s", "k", nullptr, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
}

}  // namespace
