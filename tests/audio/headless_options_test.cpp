// velto-headless's --audio option: the device-less mixer unless the device is asked for.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/headless/options.h"

namespace velto::headless {
namespace {

TEST(HeadlessAudioOption, DeviceOnlyWhenAskedFor) {
  struct Case {
    std::vector<std::string> args;
    bool device;
  };
  // The value may follow as its own argument, and the last --audio given wins.
  const std::vector<Case> cases = {
      {{}, false},
      {{"--backend=real"}, false},
      {{"--audio=none"}, false},
      {{"--audio", "device"}, true},
      {{"--audio=device", "--audio=none"}, false},
  };
  for (const Case& c : cases) {
    auto options = parse_options(c.args);
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_EQ(options->audio_device, c.device);
  }
  // Each of these fails: an unknown value, a missing value and an empty value.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--audio=pulse"}, {"--audio"}, {"--audio="}}) {
    auto options = parse_options(bad);
    ASSERT_FALSE(options.ok()) << bad[0];
  }
  // The error quotes the rejected value.
  EXPECT_EQ(parse_options({"--audio=pulse"}).error(), "--audio expects none or device, got \"pulse\"");
}

}  // namespace
}  // namespace velto::headless
