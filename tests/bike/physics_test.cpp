// The physics world: gravity, the contact group, and ODE's texts in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "bike/bike.h"
#include "bike/physics.h"
#include "platform/log.h"
#include "support/files.h"

namespace {

// Drives the world from creation to a repeated destroy and reads the log afterwards.
TEST(Physics, WorldAndMessagesInTheLog) {
  std::string folder = test_temp_folder("physics");
  std::string log = folder + "/log.txt";
  // Set before the world is created, so that the messages below go to this case's own file.
  setenv("ORBA_LOGFILE", log.c_str(), 1);
  ASSERT_TRUE(physics_create());
  dVector3 gravity;
  dWorldGetGravity(g_world, gravity);
  EXPECT_EQ(gravity[0], 0);
  EXPECT_EQ(gravity[1], -32);
  EXPECT_EQ(gravity[2], 0);
  ASSERT_NE(g_contact_group, nullptr);
  // Sent through ODE's own message call, to show that its text reaches the log with the number and
  // the arguments filled in.
  dMessage(7, "hello %d", 3);
  Bike* bike = bike_create("cr125", 1, "1", nullptr, nullptr, nullptr, nullptr);
  bike_set_autopilot_personality(bike, "bear");
  bike_destroy(bike);
  physics_destroy();
  physics_destroy();  // twice is harmless
  orba_log(nullptr);
  std::vector<std::string> lines = test_log_lines(log);
  // Compares whole lines, so extra text around a message would fail the case.
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("ODE message 7: hello 3"));
  EXPECT_TRUE(has("auto pilot personality 'bear' not found"));
  unsetenv("ORBA_LOGFILE");
  test_remove_folder(folder);
}

}  // namespace
