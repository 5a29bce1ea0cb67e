#include "window_hold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Change {
  HoldCause cause;
  bool on;
};

struct HoldCase {
  const char* name;
  std::vector<Change> changes;
  bool held_after;
  // What Log.txt gets when the layer looks after the changes.
  std::vector<std::string> lines;
};

constexpr auto kInactive = HoldCause::kInactive;
constexpr auto kMinimized = HoldCause::kMinimized;
constexpr auto kMoveOrSize = HoldCause::kMoveOrSize;
constexpr auto kMenuLoop = HoldCause::kMenuLoop;
constexpr auto kLocked = HoldCause::kSessionLocked;
constexpr auto kGrab = HoldCause::kWindowManagerGrab;

std::vector<std::string> TellChange(WindowHold& hold) {
  std::vector<std::string> lines;
  hold.TellChange([&](bool begins, HoldCause cause) {
    lines.push_back(std::string(begins ? "hold begins: " : "hold ends: ") + HoldCauseText(cause));
  });
  return lines;
}

class WindowHoldCases : public testing::TestWithParam<HoldCase> {};

TEST_P(WindowHoldCases, HoldWhileAnyCauseIsOnAndTellTheFirst) {
  WindowHold hold;
  for (const Change& change : GetParam().changes) hold.Set(change.cause, change.on);
  EXPECT_EQ(hold.Held(), GetParam().held_after);
  EXPECT_EQ(TellChange(hold), GetParam().lines);
  // Told once: nothing more until the next change.
  EXPECT_TRUE(TellChange(hold).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, WindowHoldCases,
    testing::Values(
        HoldCase{"nothing_happened", {}, false, {}},
        // Win+L need not deactivate the window: the lock alone holds, until the unlock.
        HoldCase{"locked_while_active", {{kLocked, true}}, true, {"hold begins: session locked"}},
        HoldCase{"locked_then_unlocked", {{kLocked, true}, {kLocked, false}}, false, {}},
        // The window went inactive behind the lock screen: the unlock alone does not let it run.
        HoldCase{"deactivated_while_locked",
                 {{kLocked, true}, {kInactive, true}, {kLocked, false}},
                 true,
                 {"hold begins: window inactive"}},
        HoldCase{"unlocked_and_active_again",
                 {{kLocked, true}, {kInactive, true}, {kLocked, false}, {kInactive, false}},
                 false,
                 {}},
        HoldCase{"locked_twice", {{kLocked, true}, {kLocked, true}}, true, {"hold begins: session locked"}},
        HoldCase{"unlocked_never_locked", {{kLocked, false}}, false, {}},
        // Minimizing deactivates too; the minimizing is what Log.txt names.
        HoldCase{"minimized", {{kInactive, true}, {kMinimized, true}}, true, {"hold begins: window minimized"}},
        HoldCase{"menu_opened_from_a_move",
                 {{kMoveOrSize, true}, {kMenuLoop, true}},
                 true,
                 {"hold begins: move or size loop"}},
        HoldCase{"menu_loop", {{kMenuLoop, true}}, true, {"hold begins: menu loop"}},
        // A window manager's grab leaves the window its focus; losing the focus is what counts.
        HoldCase{"grab", {{kGrab, true}}, true, {"hold begins: window manager grab"}},
        HoldCase{"focus_lost_in_a_grab", {{kGrab, true}, {kInactive, true}}, true, {"hold begins: window inactive"}}),
    [](const testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

TEST(WindowHold, ACauseThatGivesWayToAnotherEndsItsHoldFirst) {
  WindowHold hold;
  hold.Set(kInactive, true);
  hold.Set(kMinimized, true);
  EXPECT_EQ(TellChange(hold), std::vector<std::string>{"hold begins: window minimized"});
  hold.Set(kMinimized, false);
  EXPECT_EQ(TellChange(hold),
            (std::vector<std::string>{"hold ends: window minimized", "hold begins: window inactive"}));
  hold.Set(kInactive, false);
  EXPECT_EQ(TellChange(hold), std::vector<std::string>{"hold ends: window inactive"});
  EXPECT_FALSE(hold.Held());
}

TEST(WindowHold, ACauseOnAndOffAgainBetweenLooksTellsNothing) {
  WindowHold hold;
  hold.Set(kMoveOrSize, true);
  hold.Set(kMoveOrSize, false);
  EXPECT_TRUE(TellChange(hold).empty());
}

}  // namespace
