#include "tools/mkdata/learn_lines.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/mkdata/mkdata.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The build says where the learning program is (empty: learning is off),
// where the lines files are kept beside the package, where a learning
// run of another build left its files (empty: none), and the budget.
const char LEARN_PROGRAM[] = RUTLINE_LEARN_PROGRAM;
const char LINES_FOLDER[] = RUTLINE_LINES_FOLDER;
const char LEARNED_FROM[] = RUTLINE_LEARNED_FROM;
constexpr int RACES = RUTLINE_LEARN_RACES;
constexpr int LAPS = RUTLINE_LEARN_LAPS;
const char REPORT[] = "report.txt";
const char* const SKILL_FILES[SKILL_COUNT] = {"lines_novice", "lines_amateur", "lines_expert"};

bool read_file(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return in.good() || in.eof();
}

bool write_file(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  out.close();
  return !out.fail();
}

struct Learner {
  pid_t pid = -1;
  fs::path home, log, report, result;
  std::chrono::steady_clock::time_point start;
};

// One process per skill: its own home holding the seed where race start
// reads it first, the package so far as the second data folder.
bool spawn(DataPackage* package, const std::string& track, int skill, const std::string& seed,
           Learner* l) {
  const fs::path base = fs::path(LINES_FOLDER) / "learning" / SKILL_FILES[skill];
  std::error_code error;
  fs::remove_all(base, error);
  l->home = base / "home";
  l->log = base / "log.txt";
  l->report = base / REPORT;
  l->result = l->home / "Rutline" / track / SKILL_FILES[skill];
  if (!write_file(l->result, seed)) return false;
  const std::string data = fs::absolute(mkdata_folder(package)).string();
  const std::string skill_text = std::to_string(skill), races = std::to_string(RACES),
                    laps = std::to_string(LAPS), home = l->home.string(),
                    report = l->report.string();
  const char* argv[] = {LEARN_PROGRAM, "--data", data.c_str(), "--home", home.c_str(),
                        "--track", track.c_str(), "--skill", skill_text.c_str(),
                        "--races", races.c_str(), "--laps", laps.c_str(),
                        "--report", report.c_str(), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, l->log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  l->start = std::chrono::steady_clock::now();
  int failed = posix_spawn(&l->pid, LEARN_PROGRAM, &files, nullptr, (char* const*)argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed) fprintf(stderr, "mkdata: can't start %s\n", LEARN_PROGRAM);
  return !failed;
}

// Waits for the skill's run; its last write and its report.
bool finish(Learner* l, int skill, std::string* lines, std::string* report) {
  int status = 0;
  if (l->pid < 0 || waitpid(l->pid, &status, 0) != l->pid) return false;
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - l->start).count();
  std::string log;
  read_file(l->log, &log);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "mkdata: learning %s failed:\n%s", SKILL_FILES[skill], log.c_str());
    return false;
  }
  if (!read_file(l->result, lines) || !read_file(l->report, report)) return false;
  printf("mkdata: learned %s in %.0f s\n%s", SKILL_FILES[skill], seconds, report->c_str());
  return true;
}

bool learn(DataPackage* package, const std::string& track, const std::string seeds[SKILL_COUNT],
           std::string lines[SKILL_COUNT], std::string reports[SKILL_COUNT]) {
  Learner learners[SKILL_COUNT];
  bool ok = true;
  for (int skill = 0; skill < SKILL_COUNT; skill++)
    ok = spawn(package, track, skill, seeds[skill], &learners[skill]) && ok;
  for (int skill = 0; skill < SKILL_COUNT; skill++)
    ok = finish(&learners[skill], skill, &lines[skill], &reports[skill]) && ok;
  return ok;
}

// Another build's learned files and their reports, as they are.
bool take_learned(std::string lines[SKILL_COUNT], std::string reports[SKILL_COUNT]) {
  for (int skill = 0; skill < SKILL_COUNT; skill++) {
    const fs::path from = fs::path(LEARNED_FROM);
    if (!read_file(from / SKILL_FILES[skill], &lines[skill]) || lines[skill].empty() ||
        !read_file(from / (std::string(SKILL_FILES[skill]) + "." + REPORT), &reports[skill])) {
      fprintf(stderr, "mkdata: no learned %s in %s\n", SKILL_FILES[skill], LEARNED_FROM);
      return false;
    }
  }
  return true;
}

}  // namespace

int mkdata_ship_lines(DataPackage* package, const std::string& track,
                      const std::string seeds[SKILL_COUNT]) {
  std::string lines[SKILL_COUNT], reports[SKILL_COUNT];
  const fs::path folder(LINES_FOLDER);
  std::error_code error;
  fs::remove_all(folder / "learned", error);
  for (int skill = 0; skill < SKILL_COUNT; skill++)
    if (!write_file(folder / "seed" / SKILL_FILES[skill], seeds[skill])) return 0;
  if (LEARNED_FROM[0]) {
    if (!take_learned(lines, reports)) return 0;
  } else if (LEARN_PROGRAM[0]) {
    if (!learn(package, track, seeds, lines, reports)) return 0;
  }
  for (int skill = 0; skill < SKILL_COUNT; skill++) {
    const std::string& shipped = lines[skill].empty() ? seeds[skill] : lines[skill];
    // What was learned stays beside the package for builds that take it.
    if (!lines[skill].empty() &&
        (!write_file(folder / "learned" / SKILL_FILES[skill], lines[skill]) ||
         !write_file(folder / "learned" / (std::string(SKILL_FILES[skill]) + "." + REPORT),
                     reports[skill])))
      return 0;
    if (!mkdata_write(package, track + "/" + SKILL_FILES[skill], shipped)) return 0;
  }
  return 1;
}
