// The vertical blank through Present on the backend's X connection, on a window of an Xvfb of
// the test's own (its Present runs on a clock of the server's own): each frame takes a later
// blank, asked for at most eight ahead.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/present.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "private_x_server.h"
#include "x_connection.h"

namespace {

// Bound only how long a broken server can hold the test up.
constexpr int kXvfbDeadlineMs = 30000;
constexpr auto kAnswerDeadline = std::chrono::seconds(2);

class XBlankTest : public testing::Test {
 protected:
  // One connection for the suite, to make the windows: the server resets when its last client
  // goes, and refuses connections meanwhile.
  static void SetUpTestSuite() {
    server_ = new PrivateXServer;
    server_result_ = server_->Start("xvfb-blank.log", kXvfbDeadlineMs, server_error_);
    if (server_result_ == PrivateXServer::Result::kStarted) maker_ = xcb_connect(server_->display().c_str(), nullptr);
  }

  static void TearDownTestSuite() {
    if (maker_ != nullptr) xcb_disconnect(maker_);
    maker_ = nullptr;
    delete server_;
    server_ = nullptr;
  }

  // A window of each test's own, and a connection for it, with its own selection of the blank.
  void SetUp() override {
    if (server_result_ == PrivateXServer::Result::kNotInstalled) {
      GTEST_SKIP() << "Xvfb is not installed (Debian: apt-get install xvfb); this test needs a real X window";
    }
    ASSERT_EQ(server_result_, PrivateXServer::Result::kStarted) << server_error_;
    ASSERT_EQ(xcb_connection_has_error(maker_), 0) << "cannot connect to " << server_->display();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(maker_)).data;
    window_ = xcb_generate_id(maker_);
    xcb_create_window(maker_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 64, 64, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(maker_, window_);
    Sync(maker_);
    std::string why_not;
    ASSERT_TRUE(x_.Open(server_->display().c_str(), window_, why_not)) << why_not;
    ASSERT_TRUE(x_.has_blank()) << x_.no_blank();
  }

  void TearDown() override {
    x_.Close();
    if (window_ != 0) xcb_destroy_window(maker_, window_);
    Sync(maker_);
  }

  // Reads the connection until `done(answers)`, with the CompleteNotify events taken so far;
  // their number, or -1 past the deadline. Keeps the last one, to make others from.
  template <typename Done>
  int ReadUntil(Done done) {
    xcb_flush(x_.connection());
    const auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
    int taken = 0;
    while (!done(taken)) {
      if (std::chrono::steady_clock::now() > deadline || x_.failed()) return -1;
      pollfd socket{xcb_get_file_descriptor(x_.connection()), POLLIN, 0};
      poll(&socket, 1, 100);
      taken += ReadWhatCame();
    }
    return taken;
  }

  // The CompleteNotify events come so far and not read yet.
  int ReadWhatCame() {
    int taken = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_.connection())) {
      if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
        ++taken;
        std::memcpy(&last_answer_, event, sizeof last_answer_);
      }
      x_.Take(*event);
      std::free(event);
    }
    return taken;
  }

  // A round trip: every event the server sent `c` before it is in the queue.
  static void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  int SyncAndReadWhatCame() {
    Sync(x_.connection());
    return ReadWhatCame();
  }

  int WaitForBlank() {
    return ReadUntil([this](int) { return !x_.blank_waiting(); });
  }

  // The server's answer for blank `msc`, as the connection would read it, made from a real one:
  // the rule then runs on blanks the test picks, not on the server's timing.
  void TakeMadeAnswer(std::uint64_t msc) {
    xcb_present_complete_notify_event_t answer = last_answer_;
    answer.ust += (msc - answer.msc) * 16'667;
    answer.msc = msc;
    alignas(xcb_generic_event_t) unsigned char event[sizeof answer];
    std::memcpy(event, &answer, sizeof answer);
    x_.Take(*reinterpret_cast<const xcb_generic_event_t*>(event));
  }

  static inline PrivateXServer* server_ = nullptr;
  static inline PrivateXServer::Result server_result_ = PrivateXServer::Result::kFailed;
  static inline std::string server_error_;
  static inline xcb_connection_t* maker_ = nullptr;
  xcb_window_t window_ = 0;
  XConnection x_;
  xcb_present_complete_notify_event_t last_answer_{};
};

// Whether each blank taken is the very next one depends on the machine's load; that the game
// keeps to the blank's rate is the real-window play test's to check.
TEST_F(XBlankTest, EachFrameTakesALaterBlank) {
  x_.AskAhead();
  ASSERT_GE(WaitForBlank(), 1);
  for (int frame = 0; frame < 30; ++frame) {
    const std::uint64_t last = x_.latest_msc();
    x_.TakeBlanksCome();
    x_.AskAhead();
    ASSERT_GE(WaitForBlank(), 1) << frame;
    ASSERT_GT(x_.latest_msc(), last) << frame;
  }
}

// A server running late answers several asks at one blank, so the asks are counted by their
// answers, and the blanks taken are made by the test.
TEST_F(XBlankTest, AsksForTheEightBlanksAfterTheLastTakenOnce) {
  // Before any blank: one ask, for the next.
  x_.AskAhead();
  x_.AskAhead();
  ASSERT_EQ(WaitForBlank(), 1);
  x_.TakeBlanksCome();
  const std::uint64_t taken = x_.latest_msc();
  // Asked twice, each of the eight blanks after the last taken is asked for once.
  x_.AskAhead();
  x_.AskAhead();
  // Six taken leave two asked for: nothing more is asked.
  for (std::uint64_t msc = taken + 1; msc <= taken + 6; ++msc) TakeMadeAnswer(msc);
  x_.TakeBlanksCome();
  x_.AskAhead();
  // One more leaves one: asked up to eight after it, the seven after the eighth.
  TakeMadeAnswer(taken + 7);
  x_.TakeBlanksCome();
  x_.AskAhead();
  // Every ask is answered once its blank has passed: by the answer for the last one asked, all.
  const int answers = ReadUntil([&](int) { return last_answer_.msc >= taken + 15; });
  ASSERT_GE(answers, 0) << "no answer for blank " << taken + 15;
  EXPECT_EQ(answers + SyncAndReadWhatCame(), 8 + 7);
}

TEST_F(XBlankTest, AnAskAfterMissedBlanksWaitsForTheNextOne) {
  x_.AskAhead();
  ASSERT_EQ(WaitForBlank(), 1);
  x_.TakeBlanksCome();
  x_.AskAhead();
  // Frames on the timer for several periods: the asks out have come, and their blanks passed.
  usleep(100'000);
  ASSERT_EQ(ReadUntil([](int answers) { return answers == 8; }), 8);
  x_.TakeBlanksCome();
  const std::uint64_t last = x_.latest_msc();
  ASSERT_TRUE(x_.blank_waiting());
  x_.AskAhead();
  ASSERT_GE(WaitForBlank(), 1);
  EXPECT_GT(x_.latest_msc(), last);
}

TEST_F(XBlankTest, TakesOtherEventsForNoBlank) {
  // An event of the core protocol, selected on the window.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(x_.connection(), window_, XCB_CW_EVENT_MASK, &mask);
  Sync(x_.connection());
  const char name[] = "porukami";
  xcb_change_property(maker_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof name - 1,
                      name);
  Sync(maker_);
  Sync(x_.connection());
  int others = 0;
  while (xcb_generic_event_t* event = xcb_poll_for_event(x_.connection())) {
    x_.Take(*event);
    ++others;
    std::free(event);
  }
  EXPECT_GT(others, 0);
  EXPECT_TRUE(x_.blank_waiting());
}

TEST_F(XBlankTest, RefusesAWindowThatIsNotThere) {
  XConnection other;
  std::string why_not;
  EXPECT_FALSE(other.Open(server_->display().c_str(), xcb_generate_id(maker_), why_not));
  EXPECT_FALSE(why_not.empty());
}

}  // namespace
