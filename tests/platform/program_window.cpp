#include "program_window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velto::testing {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kLayoutMarker = "CONSOLE LOG VELTO_LAYOUT ";
constexpr auto kPoll = std::chrono::milliseconds(100);
// How long the program may take to map its window, and then its page to report its first layout.
// The sanitized program beside another on two loaded cores took more than a minute for the latter.
constexpr auto kStartLimit = std::chrono::seconds(180);
// The page reports at most every 100 ms; input waits look more often than the layout waits.
constexpr auto kInputPoll = std::chrono::milliseconds(20);
// How long the page may take to see an input on a loaded machine, under the sanitizers too.
constexpr auto kInputLimit = std::chrono::seconds(60);
// A person holds the button about this long in a click.
constexpr auto kHold = std::chrono::milliseconds(80);
// A pointer the page has not seen where it was moved is moved off a pixel and back this often:
// the X server sends no motion to where the pointer already is.
constexpr auto kNudge = std::chrono::seconds(2);

HostEnvironment with_probe(HostEnvironment env) {
  env.extra.push_back("VELTO_TEST_LAYOUT=1");
  return env;
}

Probed probed_of(const json& e) {
  Probed p;
  p.x = e.value("x", 0);
  p.y = e.value("y", 0);
  p.w = e.value("w", 0);
  p.h = e.value("h", 0);
  p.text = e.value("text", "");
  p.value = e.value("value", "");
  p.title = e.value("title", "");
  p.cls = e.value("cls", "");
  p.data = e.value("data", json::object());
  return p;
}

void run(const std::string& command) {
  // A failing xdotool shows as the page not reacting, which the waits report.
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", command.c_str());
}

void pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

std::string where(const std::optional<ProgramWindow::Pointer>& p) {
  if (!p) return "nowhere";
  return "at " + std::to_string(p->x) + "," + std::to_string(p->y) + (p->held ? " held" : " up");
}

}  // namespace

bool Probed::has_class(const std::string& name) const {
  std::istringstream words(cls);
  for (std::string word; words >> word;) {
    if (word == name) return true;
  }
  return false;
}

ElementTest with_text(const std::string& text) {
  return [text](const Probed& p) { return p.text == text; };
}
ElementTest with_title(const std::string& title) {
  return [title](const Probed& p) { return p.title == title; };
}
ElementTest with_data(const std::string& key, const std::string& value) {
  return [key, value](const Probed& p) { return p.data.is_object() && p.data.value(key, "") == value; };
}

Rgb mean_colour(const std::string& png, int x, int y, int w, int h) {
  // A test looks at several rectangles of one screenshot: it is read once. Each screenshot is a
  // new file.
  static std::string read_path;
  static std::filesystem::file_time_type read_time;
  static Image image;
  std::error_code error;
  const auto time = std::filesystem::last_write_time(png, error);
  if (error) return {-1, -1, -1};
  if (png != read_path || time != read_time) {
    image = read_image(png);
    read_path = png;
    read_time = time;
  }
  return mean_colour(image, x, y, w, h);
}

bool close_to(Rgb actual, Rgb expected, int tolerance) {
  auto close = [tolerance](int a, int e) { return a >= e - tolerance && a <= e + tolerance; };
  return close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b);
}

std::string describe(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

ProgramWindow::ProgramWindow(const std::string& program, HostEnvironment env, std::string artifacts)
    : host_(program, {}, with_probe(env)), artifacts_(std::move(artifacts)), shot_(env.root + "/window.ppm") {
  const auto until = Clock::now() + kStartLimit;
  while (Clock::now() < until && window_.empty()) {
    window_ = velto_window_id();
    if (window_.empty()) pause(kPoll);
  }
  if (window_.empty()) return;
  if (!wait_until([this] { return !layout().empty(); }, kStartLimit)) window_.clear();
}

ProgramWindow::~ProgramWindow() = default;

std::string ProgramWindow::diagnostics() const {
  std::istringstream all(host_.stderr_text());
  std::string out;
  for (std::string line; std::getline(all, line);) {
    if (line.find(kLayoutMarker) == std::string::npos) out += line + "\n";
  }
  return out;
}

void ProgramWindow::read_new_lines() {
  std::ifstream in(host_.stderr_path(), std::ios::binary | std::ios::ate);
  if (!in) return;
  const long long size = in.tellg();
  if (size <= read_offset_) return;
  std::string fresh(static_cast<std::size_t>(size - read_offset_), '\0');
  in.seekg(read_offset_);
  in.read(fresh.data(), static_cast<std::streamsize>(fresh.size()));
  fresh.resize(static_cast<std::size_t>(in.gcount()));
  read_offset_ += static_cast<long long>(fresh.size());
  partial_ += fresh;
  // Each layout line replaces the one before, so only the last complete one is parsed: the page
  // writes several a second, and parsing them all takes much of a loaded machine's time under
  // the sanitizers. Lines from the last backwards, each [begin, end) with its newline at end.
  const auto complete = partial_.rfind('\n');
  if (complete == std::string::npos) return;
  for (std::size_t end = complete;;) {
    const auto newline = end == 0 ? std::string::npos : partial_.rfind('\n', end - 1);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    const std::string_view line(partial_.data() + begin, end - begin);
    if (const auto at = line.find(kLayoutMarker); at != std::string_view::npos) {
      json parsed = json::parse(line.substr(at + kLayoutMarker.size()), nullptr, false);
      if (parsed.is_object()) {
        layout_ = std::move(parsed);
        break;
      }
    }
    if (begin == 0) break;
    end = begin - 1;
  }
  partial_.erase(0, complete + 1);
}

const json& ProgramWindow::layout() {
  read_new_lines();
  return layout_;
}

std::vector<Probed> ProgramWindow::elements(const std::string& name) {
  std::vector<Probed> out;
  const json& l = layout();
  if (!l.contains(name) || !l[name].is_array()) return out;
  for (const auto& e : l[name]) out.push_back(probed_of(e));
  return out;
}

std::optional<Probed> ProgramWindow::wait_for(const std::string& name, const ElementTest& test,
                                              std::chrono::seconds limit) {
  std::optional<Probed> found;
  wait_until(
      [&] {
        for (const auto& e : elements(name)) {
          if (test(e)) {
            found = e;
            return true;
          }
        }
        return false;
      },
      limit);
  return found;
}

bool ProgramWindow::wait_until(const std::function<bool()>& holds, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    if (ended()) return false;
    if (holds()) return true;
    if (Clock::now() > until) return false;
    pause(kPoll);
  }
}

bool ProgramWindow::ended() {
  const int status = host_.wait(std::chrono::seconds(0));
  if (status == -1) return false;
  if (!reported_end_) {
    reported_end_ = true;
    ADD_FAILURE() << "the program ended with status " << status << ":\n" << diagnostics();
  }
  return true;
}

std::optional<ProgramWindow::Pointer> ProgramWindow::pointer() {
  const json& l = layout();
  const auto at = l.find("pointer");
  if (at == l.end() || !at->is_object()) return std::nullopt;
  return Pointer{at->value("x", 0), at->value("y", 0), (at->value("buttons", 0) & 1) != 0};
}

bool ProgramWindow::wait_for_pointer(const std::function<bool(const Pointer&)>& holds, const std::string& what,
                                     const std::function<void(const std::optional<Pointer>&)>& meanwhile) {
  const auto until = Clock::now() + kInputLimit;
  for (;;) {
    if (ended()) return false;
    const auto p = pointer();
    if (p && holds(*p)) return true;
    if (Clock::now() > until) {
      std::fprintf(stderr, "the page did not see %s; it has the pointer %s\n", what.c_str(), where(p).c_str());
      return false;
    }
    if (meanwhile) meanwhile(p);
    pause(kInputPoll);
  }
}

void ProgramWindow::move(int x, int y) {
  run("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
}

void ProgramWindow::settle(int x, int y, bool held) {
  move(x, y);
  auto nudge = Clock::now() + kNudge;
  wait_for_pointer([&](const Pointer& p) { return p.x == x && p.y == y && p.held == held; },
                   "the pointer at " + std::to_string(x) + "," + std::to_string(y) + (held ? " held" : ""),
                   [&](const std::optional<Pointer>& p) {
                     if (Clock::now() < nudge) return;
                     std::fprintf(stderr, "the page has the pointer %s, not at %d,%d: moving it again\n",
                                  where(p).c_str(), x, y);
                     move(x + 1, y);
                     move(x, y);
                     nudge = Clock::now() + kNudge;
                   });
}

void ProgramWindow::click(int x, int y) {
  press(x, y);
  release();
}

void ProgramWindow::drag(int from_x, int from_y, int to_x, int to_y, int steps) {
  press(from_x, from_y);
  for (int i = 1; i <= steps; ++i) {
    pause(std::chrono::milliseconds(40));
    move(from_x + (to_x - from_x) * i / steps, from_y + (to_y - from_y) * i / steps);
  }
  // A drag and drop of the web view takes its target from the last motions before the release.
  pause(std::chrono::milliseconds(200));
  move(to_x + 1, to_y);
  pause(std::chrono::milliseconds(200));
  settle(to_x, to_y, true);
  release();
}

void ProgramWindow::press(int x, int y) {
  settle(x, y, false);
  run("xdotool mousedown 1");
  const auto pressed = Clock::now();  // xdotool has sent the press
  wait_for_pointer([](const Pointer& p) { return p.held; }, "the press");
  std::this_thread::sleep_until(pressed + kHold);
}

void ProgramWindow::release() {
  run("xdotool mouseup 1");
  wait_for_pointer([](const Pointer& p) { return !p.held; }, "the release");
}

void ProgramWindow::scroll_down() { run("xdotool click 5"); }

void ProgramWindow::resize(int width, int height) {
  run("xdotool windowsize " + window_ + " " + std::to_string(width) + " " + std::to_string(height));
}

void ProgramWindow::key(const std::string& keys) { run("xdotool key " + keys); }

void ProgramWindow::type(const std::string& text) { run("xdotool type -- '" + text + "'"); }

std::string ProgramWindow::screenshot_now() {
  if (!screenshot(window_, shot_)) return "";
  return shot_;
}

bool ProgramWindow::wait_for_screen(const std::function<bool(const std::string&)>& holds,
                                    std::chrono::seconds limit) {
  return wait_until(
      [&] {
        const std::string png = screenshot_now();
        return !png.empty() && holds(png);
      },
      limit);
}

Rgb ProgramWindow::colour_now(int x, int y, int w, int h) {
  const std::string png = screenshot_now();
  return png.empty() ? Rgb{-1, -1, -1} : mean_colour(png, x, y, w, h);
}

void ProgramWindow::keep_screenshot(const std::string& name) {
  if (std::filesystem::exists(shot_)) run("convert '" + shot_ + "' '" + artifacts_ + "/" + name + ".png'");
}

}  // namespace velto::testing
