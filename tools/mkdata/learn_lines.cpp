#include "tools/mkdata/learn_lines.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/mkdata/mkdata.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// mkdata's options: "--learn PROGRAM" learns with that program over
// "--learn-races N" races of "--learn-laps N" laps per skill, then up to
// "--learn-test-races N" races of robots alone that test what was learned
// until every segment has a well-tested line; "--learned
// FOLDER" ships the files a learning left there; neither ships the seed.
// "--lines FOLDER" keeps the seed and what was learned beside the package,
// the learning's homes and logs below it.
const char* option(const char* name) {
  const char* value = mkdata_option(name);
  return value ? value : "";
}
int number(const char* name, int fallback) {
  const char* value = mkdata_option(name);
  return value ? atoi(value) : fallback;
}

const char REPORT[] = "report.txt";
const char* const SKILL_FILES[SKILL_COUNT] = {"lines_novice", "lines_amateur", "lines_expert"};

bool read_file(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return in.good() || in.eof();
}

struct Learner {
  pid_t pid = -1;
  fs::path home, log, report, result;
};

// One process per skill: its own home holding the seed where race start
// reads it first, the package so far as the second data folder.
bool spawn(DataPackage* package, const std::string& track, int skill, const std::string& seed,
           Learner* l) {
  const fs::path base = fs::path(option("lines")) / "learning" / SKILL_FILES[skill];
  std::error_code error;
  fs::remove_all(base, error);
  l->home = base / "home";
  l->log = base / "log.txt";
  l->report = base / REPORT;
  l->result = l->home / "Rutline" / track / SKILL_FILES[skill];
  if (!mkdata_save(l->result, seed)) return false;
  const std::string data = fs::absolute(mkdata_folder(package)).string();
  const std::string skill_text = std::to_string(skill),
                    races = std::to_string(number("learn-races", 3)),
                    laps = std::to_string(number("learn-laps", 3)),
                    tests = std::to_string(number("learn-test-races", 0)), home = l->home.string(),
                    report = l->report.string();
  const char* program = option("learn");
  const char* argv[] = {program, "--data", data.c_str(), "--home", home.c_str(),
                        "--track", track.c_str(), "--skill", skill_text.c_str(),
                        "--races", races.c_str(), "--laps", laps.c_str(),
                        "--test-races", tests.c_str(),
                        "--report", report.c_str(), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, l->log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  int failed = posix_spawn(&l->pid, program, &files, nullptr, (char* const*)argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed) fprintf(stderr, "mkdata: can't start %s\n", program);
  return !failed;
}

// Waits for the skill's run; its last write and its report.
bool finish(Learner* l, int skill, std::string* lines, std::string* report) {
  int status = 0;
  struct rusage usage = {};
  if (l->pid < 0 || wait4(l->pid, &status, 0, &usage) != l->pid) return false;
  // The run's own processor time: the skills race side by side.
  double seconds = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                   (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
  std::string log;
  read_file(l->log, &log);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "mkdata: learning %s failed:\n%s", SKILL_FILES[skill], log.c_str());
    return false;
  }
  if (!read_file(l->result, lines) || !read_file(l->report, report)) return false;
  printf("mkdata: learned %s in %.0f s of processor time\n%s", SKILL_FILES[skill], seconds,
         report->c_str());
  return true;
}

bool learn(DataPackage* package, const std::string& track, const std::string seeds[SKILL_COUNT],
           std::string lines[SKILL_COUNT], std::string reports[SKILL_COUNT]) {
  Learner learners[SKILL_COUNT];
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (int skill = 0; skill < SKILL_COUNT; skill++)
    ok = spawn(package, track, skill, seeds[skill], &learners[skill]) && ok;
  for (int skill = 0; skill < SKILL_COUNT; skill++)
    ok = finish(&learners[skill], skill, &lines[skill], &reports[skill]) && ok;
  printf("mkdata: the learning took %.0f s\n",
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return ok;
}

// Another build's learned files and their reports, as they are.
bool take_learned(std::string lines[SKILL_COUNT], std::string reports[SKILL_COUNT]) {
  const fs::path from = option("learned");
  for (int skill = 0; skill < SKILL_COUNT; skill++) {
    if (!read_file(from / SKILL_FILES[skill], &lines[skill]) || lines[skill].empty() ||
        !read_file(from / (std::string(SKILL_FILES[skill]) + "." + REPORT), &reports[skill])) {
      fprintf(stderr, "mkdata: no learned %s in %s\n", SKILL_FILES[skill], from.c_str());
      return false;
    }
  }
  return true;
}

// The seed and what was learned, in the lines folder when there is one.
bool keep(const std::string seeds[SKILL_COUNT], const std::string lines[SKILL_COUNT],
          const std::string reports[SKILL_COUNT]) {
  if (!mkdata_option("lines")) return true;
  const fs::path folder = option("lines");
  std::error_code error;
  fs::remove_all(folder / "learned", error);
  for (int skill = 0; skill < SKILL_COUNT; skill++) {
    const std::string name = SKILL_FILES[skill];
    if (!mkdata_save(folder / "seed" / name, seeds[skill])) return false;
    if (!lines[skill].empty() && (!mkdata_save(folder / "learned" / name, lines[skill]) ||
                                  !mkdata_save(folder / "learned" / (name + "." + REPORT),
                                              reports[skill])))
      return false;
  }
  return true;
}

}  // namespace

int mkdata_ship_lines(DataPackage* package, const std::string& track,
                      const std::string seeds[SKILL_COUNT]) {
  std::string lines[SKILL_COUNT], reports[SKILL_COUNT];
  if (mkdata_option("learned")) {
    if (!take_learned(lines, reports)) return 0;
  } else if (mkdata_option("learn")) {
    if (!mkdata_option("lines")) {
      fprintf(stderr, "mkdata: --learn needs --lines for the learning's homes\n");
      return 0;
    }
    if (!learn(package, track, seeds, lines, reports)) return 0;
  }
  if (!keep(seeds, lines, reports)) return 0;
  for (int skill = 0; skill < SKILL_COUNT; skill++) {
    const std::string& shipped = lines[skill].empty() ? seeds[skill] : lines[skill];
    if (!mkdata_write(package, track + "/" + SKILL_FILES[skill], shipped)) return 0;
  }
  return 1;
}
