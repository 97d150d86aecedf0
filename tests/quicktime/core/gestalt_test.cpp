// SPDX-License-Identifier: LGPL-2.1-or-later
// Gestalt's QuickTime version, installed while the media layer is started.
#include <gtest/gtest.h>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/gestalt.h"
#include "quicktime/core/qtml.h"
#include "quicktime/core/result_codes.h"

namespace {

TEST(GestaltTest, QuickTimeAnswersWhileTheMediaLayerIsStarted) {
  // A start left over from another test in this process would make the version selector answer too
  // early for the undefined result expected below.
  ASSERT_EQ(qt::qtmlStartCount(), 0);
  int32_t answer = 0;
  EXPECT_EQ(Gestalt(gestaltQuickTimeVersion, &answer), gestaltUndefSelectorErr);
  ASSERT_EQ(InitializeQTML(0), noErr);
  EXPECT_EQ(Gestalt(gestaltQuickTimeVersion, &answer), noErr);
  EXPECT_EQ(answer, 0x07798000);
  EXPECT_EQ(Gestalt(fourcc("sysv"), &answer), gestaltUndefSelectorErr);
  // The selector is known by now, so only the null answer pointer can bring paramErr.
  EXPECT_EQ(Gestalt(gestaltQuickTimeVersion, nullptr), paramErr);
  // Pairs with InitializeQTML above, so the layer is not left started for later tests.
  TerminateQTML();
}

}  // namespace
