#pragma once
// Drives the real program in its window for the program suites: starts it in private XDG folders
// with the page's layout probe on (VELTO_TEST_LAYOUT, see src/platform/web_page.h), reads the
// rectangles the page reports, moves the X pointer and presses keys with xdotool, and looks at the
// window through screenshots. Every wait polls until a deadline, so a slow machine only makes a
// test take longer.

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_process.h"
#include "x_screen.h"

namespace velto::testing {

// One element as the page's probe reports it (CSS pixels of the window, which are the window's
// pixels here: the device pixel ratio under Xvfb is 1).
struct Probed {
  int x = 0, y = 0, w = 0, h = 0;
  std::string text, value, title, cls;
  nlohmann::json data;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
  bool has_class(const std::string& name) const;
};

using ElementTest = std::function<bool(const Probed&)>;

// Tests of elements for the common cases.
ElementTest with_text(const std::string& text);
ElementTest with_title(const std::string& title);
ElementTest with_data(const std::string& key, const std::string& value);

// The mean colour of a rectangle of a screenshot file.
Rgb mean_colour(const std::string& png, int x, int y, int w, int h);
// Within `tolerance` of the expected value in each channel.
bool close_to(Rgb actual, Rgb expected, int tolerance = 24);
std::string describe(Rgb colour);

class ProgramWindow {
 public:
  // Starts `program` with the environment `env` plus the layout probe; `artifacts` is where
  // screenshots are kept (under the given names).
  ProgramWindow(const std::string& program, HostEnvironment env, std::string artifacts);
  ~ProgramWindow();

  // The window's X id once it is mapped and the page has reported its first layout; empty when
  // either never happened.
  const std::string& window() const { return window_; }
  HostProcess& host() { return host_; }
  // The program's standard error without the layout lines, for failure messages.
  std::string diagnostics() const;

  // The latest layout the page reported (an object of lists by name), read from the program's
  // standard error.
  const nlohmann::json& layout();
  // All elements of `name` in the latest layout.
  std::vector<Probed> elements(const std::string& name);
  // Waits until an element of `name` passes `test`; nullopt after `limit`.
  std::optional<Probed> wait_for(const std::string& name, const ElementTest& test,
                                 std::chrono::seconds limit = std::chrono::seconds(60));
  // Waits until `holds` is true of the latest layout; false after `limit`, or at once when the
  // program has ended (a test failure, with its standard error).
  bool wait_until(const std::function<bool()>& holds, std::chrono::seconds limit = std::chrono::seconds(60));

  // Where the page last saw the pointer and whether it saw the left button held then, from the
  // latest layout; nullopt before the page saw the pointer at all.
  struct Pointer {
    int x = 0, y = 0;
    bool held = false;
  };
  std::optional<Pointer> pointer();

  // Real input through the X server, given as a person gives it: a press only once the page has
  // the pointer where it was moved, and a release only once the page has the press and the button
  // was held a moment. The toolkit reads the X server's pointer when it makes up a motion of its
  // own, and a motion without the button between its press and its release cancels the click: a
  // release that reached the X server before a busy toolkit handled the press loses the click.
  void move(int x, int y);
  void click(int x, int y);
  // Presses at `from`, moves to `to` in `steps` steps (a pause after each, so the page sees every
  // move), and releases there once the page has the pointer there.
  void drag(int from_x, int from_y, int to_x, int to_y, int steps = 12);
  // One step of the mouse wheel away from the user, where the pointer is.
  void scroll_down();
  // Resizes the window's content to `width` × `height` pixels.
  void resize(int width, int height);
  // The parts of a click or a drag, for drags that must wait on the page in between. release()
  // returns once the page saw the button up (or a drag and drop end).
  void press(int x, int y);
  void release();
  // xdotool key names, e.g. "ctrl+a", "Return", "space".
  void key(const std::string& keys);
  void type(const std::string& text);

  // Takes screenshots until `holds` is true of one; the last screenshot's path either way.
  // `holds` gets the screenshot's path.
  bool wait_for_screen(const std::function<bool(const std::string&)>& holds,
                       std::chrono::seconds limit = std::chrono::seconds(60));
  // The mean colour of a rectangle of the window now.
  Rgb colour_now(int x, int y, int w, int h);
  // The path of the latest screenshot (a PPM: quick to take and to read under load).
  const std::string& last_screenshot() const { return shot_; }
  // Keeps the latest screenshot in the artefacts folder as `name`.png.
  void keep_screenshot(const std::string& name);

 private:
  void read_new_lines();
  bool ended();
  // Moves the pointer to (x, y) until the page has seen it there with the button `held` or not.
  void settle(int x, int y, bool held);
  // Waits until the page's pointer passes `holds`, more often than the layout waits, calling
  // `meanwhile` with the page's pointer between looks; reports on standard error when it never
  // does (the test's own waits then tell what did not happen).
  bool wait_for_pointer(const std::function<bool(const Pointer&)>& holds, const std::string& what,
                        const std::function<void(const std::optional<Pointer>&)>& meanwhile = {});
  std::string screenshot_now();

  HostProcess host_;
  std::string artifacts_;
  std::string shot_;
  std::string window_;
  long long read_offset_ = 0;
  bool reported_end_ = false;
  std::string partial_;
  nlohmann::json layout_ = nlohmann::json::object();
};

}  // namespace velto::testing
