/*
 * Two tables of cases check the two halves of key blocking: translateKeyEvent turns an X key press
 * or release into a type, a key code and flags, and CommandKeyBlocker::handle decides from three
 * such values whether the event passes and what is printed. The halves are tested apart with plain
 * values, so no X display is opened and a failing case shows which half went wrong. Every row's
 * name becomes part of its test's name, so names must be unique within their table and hold only
 * letters, digits and underscores.
 */
#include "platform/desktop/KeyEventCodes.h"
#include "platform/desktop/X11KeyGrabs.h"
#include "session/display/CommandKeyBlocker.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <string>

namespace {

using namespace platform::keyevent;

// Press and release of either Command key share this one text, so the console line does not tell
// them apart.
const std::string kBlockedBare = "[Osku] 🚫 Blocked bare Command key press";

struct DecisionCase {
  const char* name;
  std::uint32_t type;
  std::int64_t keyCode;
  std::uint64_t flags;
  bool letPass;
  // Compared in full, so a change to the wording or to the number format fails the table.
  std::string consoleLine;
};

class CommandKeyDecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(CommandKeyDecisionTest, DropsCommandCombinationsAndBareCommandKeysOnly) {
  const DecisionCase& c = GetParam();
  const CommandKeyBlocker::Decision decision = CommandKeyBlocker::handle(c.type, c.keyCode, c.flags);
  EXPECT_EQ(decision.letPass, c.letPass);
  EXPECT_EQ(decision.consoleLine, c.consoleLine);
}

// The number in the text is the key code in decimal: Q gives Cmd+12 and A gives Cmd+0, so code 0
// is a real key. Key presses and releases are judged by the Command flag, modifier changes by the
// key code: releasing Left Command is blocked with flags 0, while Control passes although Command
// is held.
INSTANTIATE_TEST_SUITE_P(
    Events, CommandKeyDecisionTest,
    ::testing::Values(
        DecisionCase{"CommandQDown", kKeyDown, kKeyQ, kFlagCommand, false, "[Osku] 🚫 Blocked Cmd+12"},
        DecisionCase{"CommandQUp", kKeyUp, kKeyQ, kFlagCommand, false, "[Osku] 🚫 Blocked Cmd+12"},
        DecisionCase{"QUpAfterCommandReleased", kKeyUp, kKeyQ, 0, true, ""},
        DecisionCase{"PlainLetter", kKeyDown, kKeyA, 0, true, ""},
        DecisionCase{"CommandShiftA", kKeyDown, kKeyA, kFlagCommand | kFlagShift, false, "[Osku] 🚫 Blocked Cmd+0"},
        DecisionCase{"CommandWithEveryModifier", kKeyDown, 123,
                     kFlagCommand | kFlagShift | kFlagControl | kFlagAlternate | kFlagAlphaShift | kFlagNumericPad,
                     false, "[Osku] 🚫 Blocked Cmd+123"},
        DecisionCase{"ShiftControlOptionWithoutCommand", kKeyDown, kKeyA, kFlagShift | kFlagControl | kFlagAlternate,
                     true, ""},
        DecisionCase{"LeftCommandPress", kFlagsChanged, kLeftCommand, kFlagCommand, false, kBlockedBare},
        DecisionCase{"LeftCommandRelease", kFlagsChanged, kLeftCommand, 0, false, kBlockedBare},
        DecisionCase{"RightCommandPress", kFlagsChanged, kRightCommand, kFlagCommand, false, kBlockedBare},
        DecisionCase{"RightCommandRelease", kFlagsChanged, kRightCommand, 0, false, kBlockedBare},
        DecisionCase{"ShiftAlone", kFlagsChanged, kLeftShift, kFlagShift, true, ""},
        DecisionCase{"OptionAlone", kFlagsChanged, kLeftOption, kFlagAlternate, true, ""},
        DecisionCase{"ControlAloneWhileCommandHeld", kFlagsChanged, kLeftControl, kFlagCommand | kFlagControl, true,
                     ""},
        DecisionCase{"DisabledByTimeout", kTapDisabledByTimeout, 0, kFlagCommand, true, ""},
        DecisionCase{"DisabledByUserInput", kTapDisabledByUserInput, kLeftCommand, kFlagCommand, true, ""},
        DecisionCase{"OtherEventType", 5, kLeftCommand, kFlagCommand, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The X side: what the grabs hand to the decision for a given X key event.
struct TranslationCase {
  const char* name;
  bool pressed;
  unsigned long keysym;
  unsigned int state;
  KeyEvent expected;
};

class KeyTranslationTest : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(KeyTranslationTest, MapsXEventsToCommandTerms) {
  const TranslationCase& c = GetParam();
  const platform::X11KeyGrabs::Masks masks{Mod4Mask, Mod1Mask, Mod2Mask};
  // 200 is the X key code. It reaches the result only when the keysym has no entry of its own, as
  // with XK_Pause; the listed keys ignore it.
  const KeyEvent event = platform::translateKeyEvent(c.pressed, c.keysym, 200, c.state, masks);
  EXPECT_EQ(event.type, c.expected.type);
  EXPECT_EQ(event.keyCode, c.expected.keyCode);
  EXPECT_EQ(event.flags, c.expected.flags);
}

// X reports the modifiers as they were just before the event. Pressing Left Super therefore comes
// with state 0 and yields no Command flag, while releasing Right Super still carries Mod4Mask and
// yields kFlagCommand.
INSTANTIATE_TEST_SUITE_P(
    XEvents, KeyTranslationTest,
    ::testing::Values(
        TranslationCase{"SuperQDown", true, XK_q, Mod4Mask, {kKeyDown, kKeyQ, kFlagCommand}},
        TranslationCase{"SuperQUp", false, XK_q, Mod4Mask, {kKeyUp, kKeyQ, kFlagCommand}},
        TranslationCase{"LeftSuperPressIsAModifierChange", true, XK_Super_L, 0, {kFlagsChanged, kLeftCommand, 0}},
        TranslationCase{"RightSuperRelease", false, XK_Super_R, Mod4Mask,
                        {kFlagsChanged, kRightCommand, kFlagCommand}},
        TranslationCase{"ShiftPress", true, XK_Shift_L, Mod4Mask, {kFlagsChanged, kLeftShift, kFlagCommand}},
        TranslationCase{"EveryModifierMask", true, XK_a, ShiftMask | ControlMask | LockMask | Mod1Mask | Mod2Mask | Mod4Mask,
                        {kKeyDown, kKeyA,
                         kFlagShift | kFlagControl | kFlagAlphaShift | kFlagAlternate | kFlagNumericPad | kFlagCommand}},
        TranslationCase{"UnlistedKeyKeepsItsXCode", true, XK_Pause, Mod4Mask, {kKeyDown, 200, kFlagCommand}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
