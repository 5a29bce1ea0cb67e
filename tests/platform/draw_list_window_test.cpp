// The layer drawing only what the draw list says changed, on a real window of an Xvfb of the
// test's own (the layer refuses SDL's offscreen driver). Whatever it leaves undrawn, the window
// must show each frame exactly as if it had been drawn afresh.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "linux_backend.h"
#include "platform.h"
#include "private_x_server.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Bounds only how long a broken Xvfb can hold the test up.
constexpr int kXvfbDeadlineMs = 30000;

struct Text {
  const char* text;
  int x;
  int y;
  bool green;
  int font_size;
};

using Frame = std::vector<Text>;

// The frames are presented in order; the last one comes after frames it can be matched against.
struct Case {
  const char* name;
  std::vector<Frame> frames;
};

void PrintTo(const Case& test_case, std::ostream* out) { *out << test_case.name; }

const Text kName{"porukami", 40, 40, false, 32};
const Text kScore{"GAME OVER   score:3", 40, 300, false, 32};
const Text kLetter{"K", 500, 120, true, 32};

Text Moved(Text text, int down) {
  text.y += down;
  return text;
}

Text Resized(Text text, int font_size) {
  text.font_size = font_size;
  return text;
}

using Picture = std::vector<std::uint32_t>;

class DrawListWindowTest : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    server_ = new PrivateXServer;
    server_result_ = server_->Start("xvfb.log", kXvfbDeadlineMs, server_error_);
    if (server_result_ != PrivateXServer::Result::kStarted) return;
    ChangeWindowMode(true);
    platform_started_ = StartPlatform() == 0;
    if (!platform_started_) return;
    SetDrawTarget(kBackSurface);
    display_ = XOpenDisplay(server_->display().c_str());
    if (display_ != nullptr) window_ = FindGameWindow();
  }

  static void TearDownTestSuite() {
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
    ShutdownPlatform();
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (server_result_ == PrivateXServer::Result::kNotInstalled) {
      GTEST_SKIP() << "Xvfb is not installed (Debian: apt-get install xvfb); this test needs a real X window";
    }
    ASSERT_EQ(server_result_, PrivateXServer::Result::kStarted) << server_error_;
    ASSERT_TRUE(platform_started_) << LastStartFailureReason();
    ASSERT_NE(display_, nullptr) << "cannot open " << server_->display();
    ASSERT_NE(window_, 0U) << "no window titled DxLib on " << server_->display();
  }

  // The game's window: the only top-level window titled "DxLib" on this server.
  static Window FindGameWindow() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (std::string(name) == "DxLib") found = children[i];
        XFree(name);
      }
    }
    XFree(children);
    return found;
  }

  // One pass of the game's frame loop as far as drawing goes; the font size changes only where
  // a text needs another one, as it may in the middle of a frame.
  static void Present(const Frame& frame) {
    ClearDrawSurface();
    for (const Text& text : frame) {
      if (text.font_size != font_size_) SetDefaultFontSize(text.font_size);
      font_size_ = text.font_size;
      const ColorValue color = text.green ? PackColor(0, 255, 0) : PackColor(255, 255, 255);
      DrawFormattedText(text.x, text.y, color, "%s", text.text);
    }
    PresentFrame();
  }

  // What the X server shows in the window. The layer sends its updates without waiting for the
  // server, so its connections are synced first: then the server has drawn all of them.
  static Picture Shot() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // The layer's only window.
    SDL_Window* layer_window = SDL_GetWindowFromID(1);
    if (layer_window == nullptr || SDL_GetWindowWMInfo(layer_window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
      ADD_FAILURE() << "cannot reach the layer's X connection: " << SDL_GetError();
      return {};
    }
    XSync(info.info.x11.display, False);
    if (XConnection* x = WorkingConnection()) {
      xcb_connection_t* c = x->connection();
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    XImage* image = XGetImage(display_, window_, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    Picture picture;
    if (image == nullptr) return picture;
    picture.reserve(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) picture.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return picture;
  }

  // Keeps a picture in the working directory, in the build tree, to look at after a failure.
  static std::string Keep(const Picture& picture, const std::string& name) {
    std::string path = name + ".ppm";
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (const std::uint32_t pixel : picture) {
      file.put(static_cast<char>(pixel >> 16)).put(static_cast<char>(pixel >> 8)).put(static_cast<char>(pixel));
    }
    return path;
  }

  static inline PrivateXServer* server_ = nullptr;
  static inline PrivateXServer::Result server_result_ = PrivateXServer::Result::kFailed;
  static inline std::string server_error_;
  static inline bool platform_started_ = false;
  static inline Display* display_ = nullptr;
  static inline Window window_ = 0;
  static inline int font_size_ = 0;
};

int LitPixels(const Picture& picture) {
  int lit = 0;
  for (const std::uint32_t pixel : picture) lit += pixel != 0 ? 1 : 0;
  return lit;
}

TEST_P(DrawListWindowTest, ShowsTheLastFrameAsIfDrawnAfresh) {
  const Case& test_case = GetParam();
  const Frame& last = test_case.frames.back();
  // Two black frames in a row: the one after them has nothing to repeat.
  Present(Frame{});
  Present(Frame{});
  Present(last);
  const Picture afresh = Shot();
  ASSERT_EQ(afresh.size(), static_cast<std::size_t>(kWidth) * kHeight);
  EXPECT_EQ(LitPixels(afresh) > 0, !last.empty());

  for (const Frame& frame : test_case.frames) Present(frame);
  const Picture shown = Shot();
  if (shown != afresh) {
    const std::string prefix = std::string("draw-list-") + test_case.name;
    ADD_FAILURE() << "the window differs from the frame drawn afresh: see " << Keep(shown, prefix + "-shown") << " and "
                  << Keep(afresh, prefix + "-afresh") << " in the test's working directory";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DrawListWindowTest,
    testing::Values(Case{"Repeated", {{kName, kScore}, {kName, kScore}, {kName, kScore}}},
                    Case{"DrawsLess", {{kName, kScore}, {kName, kScore}, {kName}}},
                    Case{"DrawsNothing", {{kName, kScore}, {kName, kScore}, {}}},
                    Case{"DrawsAnother", {{kName, kScore}, {kName, kScore}, {kName, kLetter}}},
                    Case{"DrawsMore", {{kName}, {kName}, {kName, kScore}}},
                    Case{"MovesAText", {{kName, kScore}, {kName, kScore}, {kName, Moved(kScore, 1)}}},
                    Case{"ChangesFontSizeMidFrame", {{kName, kScore}, {kName, kScore}, {kName, Resized(kScore, 16)}}},
                    Case{"ChangesFontSizeFirst",
                         {{kName, kScore}, {kName, kScore}, {Resized(kName, 16), Resized(kScore, 16)}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
