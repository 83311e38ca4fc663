// A folder handed over by someone else may hold symbolic links where the
// game writes: every writer the game has, each with a link in its way to a
// file outside (and to one that does not exist), through its real call.
// Nothing outside changes and nothing is made there.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "base/data/stream.h"
#include "editor_fixture.h"
#include "frontend/config.h"
#include "race/autopilot/lines.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/series.h"
#include "race/timing.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using Links = EditorTest;

// Every file below a folder by its path there.
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    files[entry.path().string()] = entry.is_regular_file() ? test_read_file(entry.path().string()) : "";
  return files;
}

}  // namespace

TEST_F(Links, NoWriterWritesThroughALink) {
  load(false);
  const std::string home = test_home_data_folder(), outside = home + "../outside/";
  // The player's files outside, laid afresh for each link.
  auto lay_outside = [&] {
    test_remove_folder(outside);
    test_make_folders(outside);
    test_write_file(outside + "notes.txt", "the player's own notes\n");
    test_write_file(outside + "other/.replacing", "0 statues\nend\n");
    return tree(outside);
  };
  Series series = {};
  series.standings_path = "@club.series_standings";
  struct Row {
    const char* writer;
    const char* link;  // below the home folder
    const char* to;    // below outside/
    std::function<void()> call;
  };
  const Row rows[] = {
      {"time trial lap", "edfx/lastlap.qzdemo", "notes.txt",
       [] {
         g_time_trial = 1;
         demo_record_start();
         demo_record_stop();
         g_time_trial = 0;
       }},
      {"kept lap", "edfx/fastlap.qzdemo.new", "notes.txt",
       [&] {
         test_write_file(home + "edfx/lastlap.qzdemo", "a lap\n");
         demo_keep_fast_lap();
       }},
      {"lines", "edfx/lines_novice.new", "notes.txt",
       [] {
         g_learn_lines = 1;
         lines_write("lines_novice");
         g_learn_lines = 0;
       }},
      {"POV export", "edfx/track.pov.new", "notes.txt", [] { editor_pov_export(); }},
      {"settings", "config.new", "notes.txt", [] { config_write(); }},
      {"settings over a link", "config", "notes.txt", [] { config_write(); }},
      {"standings", "club.series_standings.new", "notes.txt",
       [&] { series_write_standings(&series); }},
      {"results", "results.txt", "notes.txt", [] { race_write_results(); }},
      {"editor save", "edfx/statues.new", "notes.txt", [] { editor_save(); }},
      {"editor save's journal", "edfx/.replacing.new", "notes.txt", [] { editor_save(); }},
      // Last: a step of the swap it names fails (a folder in the way),
      // which would mark that journal "back".
      {"another track's journal", "edfx/.replacing", "other/.replacing",
       [&] {
         fs::remove_all(home + "edfx/statues");
         test_make_folders(home + "edfx/statues/");
         test_write_file(home + "edfx/statues/x", "in the way");
         test_write_file(home + "edfx/statues.new", "new statues");
         data_replace_recover("@edfx");
       }},
  };
  int changed = 0, created = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.writer);
    const std::string link = home + row.link;
    // To the player's file, then to a name that does not exist yet.
    for (const std::string& to : {outside + row.to, outside + "missing"}) {
      const auto before = lay_outside();
      fs::remove(link);
      fs::create_symlink(to, link);
      row.call();
      fs::remove(link);
      const auto after = tree(outside);
      for (const auto& [path, bytes] : before) changed += after.count(path) && after.at(path) != bytes;
      created += (int)after.size() - (int)before.size();
      EXPECT_TRUE(after == before) << "link to " << to;
    }
  }
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(created, 0);
  test_remove_folder(outside);
  test_remove_folder(home + "config");
}
