#pragma once
// Looks at the X server's screen for the window suites: finding window `main`, screenshots and
// their pixels (ImageMagick's import and convert, x11-utils' xwininfo).

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace velto::testing {

struct Rgb {
  int r, g, b;
};

// Standard output of a shell command.
std::string command_output(const std::string& command);

// The X window id of the window titled "Velto" as it is now; empty until it is mapped.
std::string velto_window_id();
// The X window id of the window titled "Velto", waiting up to 30 s for it to be mapped; empty when
// it never is.
std::string wait_for_velto_window();

// Writes a screenshot of window `id` to `png` (in the format its name ends with: a .ppm is the
// quickest to write and to read); false when import fails.
bool screenshot(const std::string& id, const std::string& png);

Rgb pixel_at(const std::string& png, int x, int y);

// Every pixel of a screenshot, for comparisons over an area; width 0 when it cannot be read.
struct Image {
  int width = 0;
  int height = 0;
  std::string rgb;  // width × height × 3 bytes
  int at(int x, int y, int c) const {
    return static_cast<unsigned char>(rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c]);
  }
};
Image read_image(const std::string& path);
// The mean colour of a rectangle of `image`, clipped to it; {-1, -1, -1} when nothing is left.
Rgb mean_colour(const Image& image, int x, int y, int w, int h);

// Within 10 of the expected value in each channel.
::testing::AssertionResult near(Rgb actual, Rgb expected);

}  // namespace velto::testing
