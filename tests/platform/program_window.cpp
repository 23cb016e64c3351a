#include "program_window.h"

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
  const std::string raw = command_output("convert '" + png + "' -crop " + std::to_string(w) + "x" + std::to_string(h) +
                                         "+" + std::to_string(x) + "+" + std::to_string(y) +
                                         " +repage -scale '1x1!' -depth 8 rgb:-");
  if (raw.size() < 3) return {-1, -1, -1};
  return {static_cast<unsigned char>(raw[0]), static_cast<unsigned char>(raw[1]), static_cast<unsigned char>(raw[2])};
}

bool close_to(Rgb actual, Rgb expected, int tolerance) {
  auto close = [tolerance](int a, int e) { return a >= e - tolerance && a <= e + tolerance; };
  return close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b);
}

std::string describe(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

ProgramWindow::ProgramWindow(const std::string& program, HostEnvironment env, std::string artifacts)
    : host_(program, {}, with_probe(env)), artifacts_(std::move(artifacts)), shot_(env.root + "/window.png") {
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until && window_.empty()) {
    window_ = velto_window_id();
    if (window_.empty()) pause(kPoll);
  }
  if (window_.empty()) return;
  if (!wait_until([this] { return !layout().empty(); })) window_.clear();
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
  std::ifstream in(host_.stderr_path(), std::ios::binary);
  if (!in) return;
  in.seekg(read_offset_);
  std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  read_offset_ += static_cast<long long>(fresh.size());
  partial_ += fresh;
  std::size_t start = 0;
  for (auto nl = partial_.find('\n'); nl != std::string::npos; nl = partial_.find('\n', start)) {
    const std::string_view line(partial_.data() + start, nl - start);
    start = nl + 1;
    const auto at = line.find(kLayoutMarker);
    if (at == std::string_view::npos) continue;
    json parsed = json::parse(line.substr(at + kLayoutMarker.size()), nullptr, false);
    if (parsed.is_object()) layout_ = std::move(parsed);
  }
  partial_.erase(0, start);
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

void ProgramWindow::move(int x, int y) {
  run("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
}

void ProgramWindow::click(int x, int y) {
  move(x, y);
  run("xdotool click 1");
}

void ProgramWindow::drag(int from_x, int from_y, int to_x, int to_y, int steps) {
  move(from_x, from_y);
  pause(std::chrono::milliseconds(50));
  run("xdotool mousedown 1");
  for (int i = 1; i <= steps; ++i) {
    pause(std::chrono::milliseconds(40));
    move(from_x + (to_x - from_x) * i / steps, from_y + (to_y - from_y) * i / steps);
  }
  // A drag and drop of the web view takes its target from the last motions before the release.
  pause(std::chrono::milliseconds(200));
  move(to_x + 1, to_y);
  pause(std::chrono::milliseconds(200));
  move(to_x, to_y);
  pause(std::chrono::milliseconds(100));
  run("xdotool mouseup 1");
}

void ProgramWindow::press(int x, int y) {
  move(x, y);
  pause(std::chrono::milliseconds(50));
  run("xdotool mousedown 1");
}

void ProgramWindow::release() { run("xdotool mouseup 1"); }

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
  std::error_code ignored;
  std::filesystem::copy_file(shot_, artifacts_ + "/" + name + ".png", std::filesystem::copy_options::overwrite_existing,
                             ignored);
}

}  // namespace velto::testing
