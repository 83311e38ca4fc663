// The points series of the first track: a club series of three rounds of
// two motos against 19 robots of the novice lines, and a national series
// of nine one-moto rounds against 39 robots of the expert lines. Opponents
// are roster riders, whose numbers run from 20 to 99.
#include <string>

#include "tools/mkdata/mkdata.h"

namespace {

// Points by finishing position and by round rank: 20 places score.
const int SCALE[20] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

std::string points_row(bool scores) {
  std::string row;
  for (int p = 0; p < 40; p++) row += mkdata_format("%d ", scores && p < 20 ? SCALE[p] : 0);
  return row + "\n";
}

struct SeriesPlan {
  const char* file;
  const char* title;
  const char* skill;
  int opponents;
  int number_step;  // opponent j rides number 20 + j x step
  int rounds;
  int motos;
  int laps;
};

std::string series_file(const SeriesPlan& plan) {
  std::string text = mkdata_format("\"%s\"\n%d %s\n", plan.title, plan.opponents, plan.skill);
  for (int j = 0; j < plan.opponents; j++) text += mkdata_format("%d ", 20 + j * plan.number_step);
  text += mkdata_format("\n%d\n", plan.rounds * plan.motos);
  for (int r = 0; r < plan.rounds; r++) {
    for (int m = 0; m < plan.motos; m++) {
      if (plan.motos > 1) {
        text += mkdata_format("\"Round %d Moto %d\" ridge 0 %d\n", r + 1, m + 1, plan.laps);
      } else {
        text += mkdata_format("\"Round %d\" ridge 0 %d\n", r + 1, plan.laps);
      }
      text += points_row(true);
      text += points_row(m == plan.motos - 1);
    }
  }
  return text;
}

int make_series(DataPackage* package) {
  const SeriesPlan plans[] = {
      {"club.series", "Ridge Club Series", "Novice", 19, 4, 3, 2, 3},
      {"national.series", "Ridge National Series", "Expert", 39, 2, 9, 1, 4},
  };
  for (const SeriesPlan& plan : plans)
    if (!mkdata_write(package, plan.file, series_file(plan))) return 0;
  return 1;
}

}  // namespace

MKDATA_GENERATOR("series", make_series);
