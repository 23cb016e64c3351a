#include "x_screen.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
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
    if (std::system(("timeout 20 import -window " + id + " -depth 8 '" + png + "'").c_str()) == 0) return true;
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

namespace {

// A binary PPM (P6) of 8-bit channels, as import and convert write it: its header's numbers,
// whitespace and comments between them, then the pixels.
Image parse_ppm(std::string bytes) {
  Image image;
  std::size_t at = 0;
  auto number = [&]() -> int {
    for (;;) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    int value = 0;
    bool any = false;
    for (; at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])); ++at) {
      value = value * 10 + (bytes[at] - '0');
      any = true;
    }
    return any ? value : -1;
  };
  if (bytes.rfind("P6", 0) != 0) return image;
  at = 2;
  const int width = number();
  const int height = number();
  const int maxval = number();
  if (width <= 0 || height <= 0 || maxval != 255 || at >= bytes.size()) return image;
  ++at;  // the one whitespace after the header
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  if (bytes.size() - at != size) return image;
  bytes.erase(0, at);
  image.width = width;
  image.height = height;
  image.rgb = std::move(bytes);
  return image;
}

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

Image read_image(const std::string& path) {
  // A PPM is read here; any other file is turned into one by convert.
  if (ends_with(path, ".ppm")) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return parse_ppm(std::move(bytes));
  }
  return parse_ppm(command_output("convert '" + path + "' -depth 8 ppm:-"));
}

Rgb mean_colour(const Image& image, int x, int y, int w, int h) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, image.width), y1 = std::min(y + h, image.height);
  if (x1 <= x0 || y1 <= y0) return {-1, -1, -1};
  long long sum[3] = {0, 0, 0};
  const auto* pixels = reinterpret_cast<const unsigned char*>(image.rgb.data());
  for (int row = y0; row < y1; ++row) {
    const unsigned char* p = pixels + (static_cast<std::size_t>(row) * image.width + x0) * 3;
    for (int col = x0; col < x1; ++col, p += 3) {
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
    }
  }
  const long long n = static_cast<long long>(x1 - x0) * (y1 - y0);
  return {static_cast<int>((sum[0] + n / 2) / n), static_cast<int>((sum[1] + n / 2) / n),
          static_cast<int>((sum[2] + n / 2) / n)};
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
