// Every ride command the README shows, run as written (in a private
// folder, the README's /tmp paths below it), and what the README says of
// it: the trace and its picture, the sound, the frames, a race that ends
// with final results, its digest again on a second run, and a recording
// whose playback gives the same race picture and results. The commands
// are read from the README itself, so that the two cannot drift apart.
// Races of game minutes: the suite's name keeps it out of the sanitizer
// pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/gfx/image.h"
#include "support/files.h"
#include "support/track_fixture.h"

namespace {

constexpr int TICK_RATE = 128;
constexpr int SOUND_RATE = 44100;

struct Command {
  std::string text;  // as the README writes it
  std::vector<std::string> words;
  std::map<std::string, std::string> options;  // "--race" -> "" for flags
};

// The README's indented lines that run the ride program.
std::vector<Command> readme_commands() {
  std::ifstream in(std::string(getenv("RUTLINE_SOURCE_DIR")) + "/README.md");
  std::vector<Command> commands;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("    QZ_HOME=", 0) != 0 || line.find("build/bin/ride") == std::string::npos) continue;
    Command c;
    c.text = line.substr(4);
    std::istringstream words(c.text);
    for (std::string w; words >> w;) c.words.push_back(w);
    for (size_t i = 0; i < c.words.size(); i++) {
      if (c.words[i].rfind("--", 0) != 0) continue;
      bool flag = i + 1 == c.words.size() || c.words[i + 1].rfind("--", 0) == 0;
      c.options[c.words[i]] = flag ? "" : c.words[i + 1];
    }
    commands.push_back(c);
  }
  return commands;
}

class Readme {
 public:
  Readme() : folder_(test_temp_folder("readme")) {}
  const std::string& folder() const { return folder_; }
  // A path of the README: its /tmp is the private folder.
  std::string path(const std::string& word) const {
    return word.rfind("/tmp", 0) == 0 ? folder_ + word.substr(4) : word;
  }
  // The command line to run: the build's data and program, the private
  // folder for /tmp and as the working folder; "" for a word it does not
  // know how to place.
  std::string shell(const Command& c, const std::string& output) const {
    std::string line = "cd " + folder_ + " &&";
    for (const std::string& w : c.words) {
      std::string word = path(w);
      if (w == "QZ_HOME=build/data") word = std::string("QZ_HOME=") + getenv("RUTLINE_DATA_DIR");
      else if (w.rfind("XDG_DATA_HOME=", 0) == 0) word = "XDG_DATA_HOME=" + path(w.substr(14));
      else if (w == "build/bin/ride") word = std::string(getenv("RUTLINE_BIN_DIR")) + "/ride";
      else if (w.find("build/") != std::string::npos) return "";
      line += " " + word;
    }
    return line + " > " + output + " 2>&1";
  }
  // The home folder the command writes into.
  std::string home(const Command& c) const {
    for (const std::string& w : c.words)
      if (w.rfind("XDG_DATA_HOME=", 0) == 0) return path(w.substr(14)) + "/Rutline/";
    return test_home_data_folder();
  }
  std::string out(const Command& c) const {
    auto it = c.options.find("--out");
    return it == c.options.end() ? folder_ : path(it->second);
  }
  // Runs it; its standard output and error, or a failure.
  std::string run(const Command& c, int n) const {
    std::string output = folder_ + "/stdout-" + std::to_string(n) + ".txt";
    std::string line = shell(c, output);
    EXPECT_NE(line, "") << c.text;
    if (line.empty()) return "";
    test_make_folders(out(c) + "/");
    EXPECT_EQ(system(line.c_str()), 0) << c.text << "\n" << test_read_file(output);
    return test_read_file(output);
  }

 private:
  std::string folder_;
};

struct Picture {
  int width = 0, height = 0, depth = 0;
  std::vector<uint8_t> pixels;
};
Picture picture_of(const std::string& path) {
  Picture p;
  uint8_t* pixels = nullptr;
  if (!image_read_png(path.c_str(), &pixels, &p.width, &p.height, &p.depth, nullptr)) return Picture();
  p.pixels.assign(pixels, pixels + (size_t)p.width * p.height * p.depth);
  free(pixels);
  return p;
}
bool is_png(const std::string& path) { return picture_of(path).width > 0; }

// Pixels that differ between two pictures of one size; -1 for another size.
long differing_pixels(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.width == 0) return -1;
  long n = 0;
  for (size_t i = 0; i < a.pixels.size(); i += (size_t)a.depth)
    n += memcmp(&a.pixels[i], &b.pixels[i], (size_t)a.depth) != 0;
  return n;
}

// The frame positions of a trace by tick and slot.
std::map<std::pair<int, int>, std::vector<float>> positions_of(const std::string& csv) {
  std::map<std::pair<int, int>, std::vector<float>> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    int tick, slot;
    float x, y, z;
    if (sscanf(line.c_str(), "%d,%d,%f,%f,%f", &tick, &slot, &x, &y, &z) == 5) rows[{tick, slot}] = {x, y, z};
  }
  return rows;
}

float seconds_of(const Command& c, float fallback) {
  auto it = c.options.find("--seconds");
  return it == c.options.end() ? fallback : (float)atof(it->second.c_str());
}

// The finished riders of a results file: number, bike and laps in order,
// and their total times in seconds.
struct Results {
  std::vector<std::string> riders;
  std::vector<double> times;
};
Results results_of(const std::string& text) {
  Results r;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // Time=..|Date=..
  std::getline(in, line);  // the headings
  while (std::getline(in, line) && line.find(" | ") != std::string::npos) {
    char number[16], bike[32];
    int laps, minutes, seconds, ms;
    if (sscanf(line.c_str(), " %15s | %31s | %d | %d:%d.%d", number, bike, &laps, &minutes, &seconds,
               &ms) != 6)
      break;
    r.riders.push_back(std::string(number) + " " + bike + " " + std::to_string(laps));
    r.times.push_back(minutes * 60 + seconds + ms / 1000.0);
  }
  return r;
}

std::string digest_of(const std::string& output) {
  size_t at = output.rfind("digest ");
  return at == std::string::npos ? "" : output.substr(at + 7, 40);
}

TEST(RideReadmeLongRace, EveryCommandDoesWhatTheReadmeSays) {
  std::vector<Command> commands = readme_commands();
  ASSERT_GE(commands.size(), 6u) << "the README's ride commands";
  Readme readme;
  ASSERT_NE(readme.folder(), "");
  Picture recorded_picture;
  std::map<std::pair<int, int>, std::vector<float>> recorded_trace;
  Results recorded;
  bool raced_twice = false;
  for (size_t n = 0; n < commands.size(); n++) {
    const Command& c = commands[n];
    SCOPED_TRACE(c.text);
    std::string output = readme.run(c, (int)n);
    std::string out = readme.out(c), home = readme.home(c);
    bool race = c.options.count("--race"), play = c.options.count("--play");
    // Every ride writes its trace and the trace's picture.
    std::string csv = test_read_file(out + "/trace.csv");
    EXPECT_EQ(csv.rfind("tick,slot,x,y,z,heading,speed_mph,lean,gear,rpm", 0), 0u);
    EXPECT_TRUE(is_png(out + "/trace.png"));
    if (c.options.count("--sound")) {
      // 16-bit stereo at 44100 Hz, as long as the ride.
      std::string wav = test_read_file(readme.path(c.options.at("--sound")));
      ASSERT_GE(wav.size(), 44u);
      EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
      EXPECT_EQ(wav.compare(8, 4, "WAVE"), 0);
      EXPECT_EQ(wav[22], 2);
      EXPECT_EQ(wav[34], 16);
      EXPECT_GE(wav.size() - 44, (size_t)(seconds_of(c, 10) * SOUND_RATE * 4));
    }
    if (c.options.count("--frames")) {
      // Every eighth tick from the start to the end of the ride.
      int ticks = (int)(seconds_of(c, 10) * TICK_RATE);
      for (int tick = 0; tick <= ticks; tick += 8) {
        char name[32];
        snprintf(name, sizeof name, "/frame-%05d.png", tick);
        EXPECT_TRUE(std::filesystem::exists(out + name)) << name;
      }
    }
    if (!race && !play) continue;
    // A race, or a played one, runs until its results are final.
    EXPECT_NE(output.find("results final in @results.txt"), std::string::npos) << output;
    EXPECT_TRUE(is_png(out + "/race.png"));
    Results results = results_of(test_read_file(home + "results.txt"));
    if (race) {
      // A line for each lap of the leader; every rider in the results.
      int laps = c.options.count("--laps") ? atoi(c.options.at("--laps").c_str()) : 2;
      for (int lap = 1; lap <= laps; lap++)
        EXPECT_NE(output.find("ride: lap " + std::to_string(lap) + " at "), std::string::npos) << lap;
      int bikes = c.options.count("--bikes") ? atoi(c.options.at("--bikes").c_str()) : 1;
      EXPECT_EQ((int)results.riders.size(), bikes);
      EXPECT_EQ(digest_of(output).size(), 40u);
      if (!raced_twice) {
        // The same race gives the same digest on every run.
        raced_twice = true;
        EXPECT_EQ(digest_of(readme.run(c, (int)n)), digest_of(output));
      }
    }
    if (c.options.count("--record")) {
      EXPECT_GT(std::filesystem::file_size(home + "demos/default.qzdemo"), 0u);
      recorded_picture = picture_of(out + "/race.png");
      recorded_trace = positions_of(csv);
      recorded = results;
    }
    if (play) {
      // The race it recorded: every rider where he was at every tick (to
      // the state frames' rounding), so the same picture but for a pixel
      // here and there; the riders in their order, and their times to a
      // tick or two (playback times the crossings from the recorded
      // frames, a tick after the race timed them).
      ASSERT_FALSE(recorded_trace.empty()) << "a recording before the playback";
      auto played = positions_of(csv);
      int compared = 0;
      for (const auto& [key, at] : recorded_trace) {
        auto it = played.find(key);
        ASSERT_NE(it, played.end()) << "tick " << key.first << " slot " << key.second;
        for (int k = 0; k < 3; k++) ASSERT_NEAR(it->second[k], at[k], 0.01) << key.first << " " << key.second;
        compared++;
      }
      EXPECT_GT(compared, 0);
      Picture picture = picture_of(out + "/race.png");
      long differ = differing_pixels(picture, recorded_picture);
      EXPECT_GE(differ, 0);
      EXPECT_LE(differ, (long)picture.width * picture.height / 1000);
      EXPECT_EQ(results.riders, recorded.riders);
      ASSERT_EQ(results.times.size(), recorded.times.size());
      for (size_t i = 0; i < results.times.size(); i++)
        EXPECT_NEAR(results.times[i], recorded.times[i], 2.0 / TICK_RATE + 1e-3) << i;
    }
  }
}

}  // namespace
