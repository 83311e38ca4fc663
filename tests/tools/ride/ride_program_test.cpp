// The ride program as a new user runs it: a script by name on the main
// track, a trace and its picture in the output folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/gfx/image.h"
#include "support/files.h"

namespace {

TEST(RideProgram, WritesATraceAndItsPicture) {
  std::string out = test_temp_folder("ride-out");
  ASSERT_NE(out, "");
  std::string command = std::string("QZ_HOME=") + getenv("RUTLINE_DATA_DIR") + " " +
                        getenv("RUTLINE_BIN_DIR") + "/ride --script accelerate --seconds 2 " +
                        "--bikes 2 --out " + out + " > " + out + "/stdout.txt 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << test_read_file(out + "/stdout.txt");
  std::istringstream csv(test_read_file(out + "/trace.csv"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_EQ(line.rfind("tick,slot,x,y,z,heading,speed_mph,lean,gear,rpm", 0), 0u) << line;
  int rows[2] = {0, 0};
  while (std::getline(csv, line)) {
    int tick, slot;
    ASSERT_EQ(sscanf(line.c_str(), "%d,%d,", &tick, &slot), 2) << line;
    ASSERT_TRUE(slot == 0 || slot == 1) << line;
    rows[slot]++;
  }
  EXPECT_EQ(rows[0], 256);
  EXPECT_EQ(rows[1], 256);
  uint8_t* pixels = nullptr;
  int width = 0, height = 0, depth = 0;
  ASSERT_TRUE(image_read_png((out + "/trace.png").c_str(), &pixels, &width, &height, &depth,
                             nullptr));
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 1100);
  free(pixels);
  test_remove_folder(out);
}

TEST(RideProgram, RefusesAnUnknownScript) {
  std::string out = test_temp_folder("ride-bad");
  ASSERT_NE(out, "");
  std::string command = std::string("QZ_HOME=") + getenv("RUTLINE_DATA_DIR") + " " +
                        getenv("RUTLINE_BIN_DIR") + "/ride --script no-such-script --out " + out +
                        " > " + out + "/stdout.txt 2>&1";
  EXPECT_NE(system(command.c_str()), 0);
  EXPECT_NE(test_read_file(out + "/stdout.txt").find("no script 'no-such-script'"),
            std::string::npos);
}

}  // namespace
