#include "x_screen.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace velto::testing {

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// GTK also maps a 1x1 helper window; window `main` is the one titled "Velto".
std::string velto_window_id() {
  std::istringstream tree(command_output("xwininfo -root -tree"));
  for (std::string line; std::getline(tree, line);) {
    if (line.find("\"Velto\":") != std::string::npos) {
      std::istringstream words(line);
      std::string id;
      words >> id;
      return id;
    }
  }
  return "";
}

std::string wait_for_velto_window() {
  for (int attempt = 0; attempt < 300; ++attempt) {
    if (auto id = velto_window_id(); !id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

bool screenshot(const std::string& id, const std::string& png) {
  // import fails now and then while the window is being mapped or resized ("Resource temporarily
  // unavailable"): a few tries a moment apart. A window that is gone makes import wait for ever,
  // so each try has a time limit.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::filesystem::remove(png);
    if (std::system(("timeout 20 import -window " + id + " '" + png + "'").c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

Rgb pixel_at(const std::string& png, int x, int y) {
  const std::string raw = command_output("convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" +
                                         std::to_string(y) + " -depth 8 rgb:-");
  if (raw.size() < 3) return {-1, -1, -1};
  return {static_cast<unsigned char>(raw[0]), static_cast<unsigned char>(raw[1]), static_cast<unsigned char>(raw[2])};
}

Image read_image(const std::string& png) {
  Image image;
  std::istringstream size(command_output("identify -format '%w %h' '" + png + "'"));
  size >> image.width >> image.height;
  image.rgb = command_output("convert '" + png + "' -depth 8 rgb:-");
  if (image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) image.width = 0;
  return image;
}

::testing::AssertionResult near(Rgb actual, Rgb expected) {
  auto close = [](int a, int e) { return a >= e - 10 && a <= e + 10; };
  if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel (" << actual.r << "," << actual.g << "," << actual.b
                                       << ") expected about (" << expected.r << "," << expected.g << ","
                                       << expected.b << ")";
}

}  // namespace velto::testing
