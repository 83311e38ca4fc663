// The fixture of the whole-program cases that run the game under an X
// server of their own (GameOnX): the case skips without Xvfb or XTest and
// fails when no window comes.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/program.h"

namespace program_harness {

class GameTest : public testing::Test {
 protected:
  // Starts the game (GameOnX's arguments); false, with the case skipped or
  // failed, when it did not come up.
  bool start(const std::string& screen, const std::vector<std::string>& args, bool video = false,
             const std::map<std::string, std::string>& home_files = {}) {
    game_ = std::make_unique<GameOnX>(screen, args, video, home_files);
    check();
    return !IsSkipped() && !HasFatalFailure();
  }
  Program& run() { return game_->run(); }
  Display* display() { return game_->display(); }
  Window window() { return game_->window(); }
  Keyboard& keyboard() { return game_->keyboard(); }
  // Until the game has drawn its first frame (GameOnX::wait_drawn).
  bool wait_drawn() { return game_->wait_drawn(); }

 private:
  void check() {
    if (!game_->has_server()) GTEST_SKIP() << "needs Xvfb";
    ASSERT_EQ(game_->missing(), "");
    if (!game_->has_xtest()) GTEST_SKIP() << "needs XTest";
  }
  std::unique_ptr<GameOnX> game_;
};

}  // namespace program_harness
