// Two real clients racing each other through the race server's program:
// two ride processes, each in its own home folder, for about ten seconds.
// Each sees the other as a remote rider following that rider's own path;
// a chat line and a forced gate crossing from one reach the other; when
// one leaves, the other counts him silent a second later.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "../race_fixture.h"
#include "support/files.h"

namespace {

// A port that was free a moment ago.
int free_port() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, (sockaddr*)&a, sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, (sockaddr*)&a, &length);
  close(fd);
  return ntohs(a.sin_port);
}

// tick -> (x, z) of a slot in a trace.csv.
std::map<int, std::pair<float, float>> path_of(const std::string& csv, int slot) {
  std::map<int, std::pair<float, float>> path;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    int tick, s;
    float x, y, z;
    if (sscanf(line.c_str(), "%d,%d,%f,%f,%f", &tick, &s, &x, &y, &z) == 5 && s == slot)
      path[tick] = {x, z};
  }
  return path;
}

// Each client's home folder with its own copy of the track.
void copy_field(const std::string& field, const std::string (&homes)[2]) {
  for (const std::string& home : homes) {
    std::filesystem::create_directories(home + "/Rutline");
    std::filesystem::copy(field, home + "/Rutline/field", std::filesystem::copy_options::recursive);
  }
}

// The server and both clients at once; the clients' summed exit status.
int run_together(const std::string& server, const std::string& a, const std::string& b) {
  std::string script = server + " & s=$!; sleep 0.3; " + a + " & a=$!; " + b +
                       " & b=$!; wait $a; ra=$?; wait $b; rb=$?; wait $s; exit $((ra + rb))";
  return system(("bash -c \"" + script + "\"").c_str());
}

int number_after(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  return at == std::string::npos ? -1 : atoi(text.c_str() + at + key.size());
}

TEST_F(RaceField, TwoRideProcessesRaceThroughTheServerProgram) {
  std::string root = test_temp_folder("two-clients");
  ASSERT_NE(root, "");
  std::string field = test_home_data_folder() + "field";
  std::string homes[2] = {root + "/home-a", root + "/home-b"};
  copy_field(field, homes);
  int port = free_port();
  std::string bin = getenv("RUTLINE_BIN_DIR");
  std::string data = getenv("RUTLINE_DATA_DIR");
  std::string server = bin + "/race_server --port " + std::to_string(port) +
                       " --track field --track-path " + field + " --data " + data +
                       " --password pw-s3cret-7 --riders 2 --gate-delay 256 --laps 5 --seconds 14 --log " +
                       root + "/server-log.txt";
  auto client = [&](int i, const std::string& extra) {
    std::string out = root + (i ? "/out-b" : "/out-a");
    std::filesystem::create_directories(out);
    return "XDG_DATA_HOME=" + homes[i] + " QZ_HOME=" + data + " ORBA_LOGFILE=" + out +
           "/log.txt " + bin + "/ride --race --track field --connect 127.0.0.1:" +
           std::to_string(port) + " --password pw-s3cret-7 --seconds 12 --out " + out + extra + " > " +
           out + "/stdout.txt 2>&1";
  };
  int status = run_together(server, client(0, ""),
                            client(1, " --chat 'hello from b' --chat-at 5 --gate-at 5 --leave-at 8"));
  std::string said[2] = {test_read_file(root + "/out-a/stdout.txt"),
                         test_read_file(root + "/out-b/stdout.txt")};
  std::string logs[2] = {test_read_file(root + "/out-a/log.txt"),
                         test_read_file(root + "/out-b/log.txt")};
  std::string server_log = test_read_file(root + "/server-log.txt");
  ASSERT_EQ(status, 0) << said[0] << said[1] << server_log;
  int slot[2] = {number_after(said[0], "racing in slot "), number_after(said[1], "racing in slot ")};
  ASSERT_GE(slot[0], 0) << said[0];
  ASSERT_GE(slot[1], 0) << said[1];
  ASSERT_NE(slot[0], slot[1]);

  // The chat line and the forced gate reached the other client.
  EXPECT_NE(logs[0].find("hello from b"), std::string::npos) << logs[0];
  EXPECT_NE(server_log.find("gate from " + std::to_string(slot[1])), std::string::npos);
  EXPECT_NE(said[0].find("remote " + std::to_string(slot[1]) + " number"), std::string::npos);
  // A counts B silent about a second after B left at 8 s.
  EXPECT_EQ(number_after(said[1], "ride: leaving at "), 8);
  // (Before the first state of a rider arrives he is silent too.)
  size_t left = said[0].find("ride: net 8.0 s");
  ASSERT_NE(left, std::string::npos) << said[0];
  size_t silent = said[0].find("rider in slot " + std::to_string(slot[1]) + " silent", left);
  ASSERT_NE(silent, std::string::npos) << said[0];
  EXPECT_LT(silent, said[0].find("ride: net 11.0 s")) << said[0];
  EXPECT_NE(logs[1].find("Disconnecting"), std::string::npos);

  // The password is in no file the clients wrote, nor in anything they said.
  std::error_code e;
  for (auto it = std::filesystem::recursive_directory_iterator(root, e);
       !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e))
    if (it->is_regular_file()) {
      EXPECT_EQ(test_read_file(it->path().string()).find("s3cret"), std::string::npos)
          << it->path();
    }

  // Each sees the other on the path the other rode: compared tick by tick.
  for (int i = 0; i < 2; i++) {
    auto own = path_of(test_read_file(root + (i ? "/out-b" : "/out-a") + "/trace.csv"), slot[i]);
    auto seen = path_of(test_read_file(root + (i ? "/out-a" : "/out-b") + "/trace.csv"), slot[i]);
    std::vector<float> gaps;
    for (const auto& [tick, at] : seen) {
      auto o = own.find(tick);
      if (o == own.end()) continue;
      gaps.push_back(std::hypot(at.first - o->second.first, at.second - o->second.second));
    }
    ASSERT_GT(gaps.size(), 200u) << "client " << i;
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LT(gaps[gaps.size() / 2], 3.0f) << "client " << i;
  }
}

// Two ride processes race one lap; the server blacks out the link of the
// first to report the finish for 12 s, so that the other finishes while
// that client hears nothing. The blacked-out client tells the silence and
// its end, its results wait for the other's late gate reports, and both
// clients' results agree. The blackout spans two of the client's standings
// updates (every 4 s), so a rider given up after a few seconds of silence
// would leave the other out of its results.
TEST_F(RaceField, AFinishBlackoutLeavesBothClientsResultsAlike) {
  std::string root = test_temp_folder("finish-blackout");
  ASSERT_NE(root, "");
  std::string field = test_home_data_folder() + "field";
  std::string homes[2] = {root + "/home-a", root + "/home-b"};
  copy_field(field, homes);
  int port = free_port();
  std::string bin = getenv("RUTLINE_BIN_DIR");
  std::string data = getenv("RUTLINE_DATA_DIR");
  // The finish of a one-lap race on the field is crossing 7.
  std::string server = bin + "/race_server --port " + std::to_string(port) +
                       " --track field --track-path " + field + " --data " + data +
                       " --riders 2 --gate-delay 256 --laps 1 --blackout-gate 7" +
                       " --blackout-seconds 12 --seconds 52 --log " + root + "/server-log.txt";
  auto client = [&](int i) {
    std::string out = root + (i ? "/out-b" : "/out-a");
    std::filesystem::create_directories(out);
    return "XDG_DATA_HOME=" + homes[i] + " QZ_HOME=" + data + " ORBA_LOGFILE=" + out +
           "/log.txt " + bin + "/ride --race --track field --connect 127.0.0.1:" +
           std::to_string(port) + " --seconds 50 --out " + out + " > " + out + "/stdout.txt 2>&1";
  };
  int status = run_together(server, client(0), client(1));
  std::string said[2] = {test_read_file(root + "/out-a/stdout.txt"),
                         test_read_file(root + "/out-b/stdout.txt")};
  std::string logs[2] = {test_read_file(root + "/out-a/log.txt"),
                         test_read_file(root + "/out-b/log.txt")};
  std::string server_log = test_read_file(root + "/server-log.txt");
  ASSERT_EQ(status, 0) << said[0] << said[1] << server_log;
  int slot[2] = {number_after(said[0], "racing in slot "), number_after(said[1], "racing in slot ")};
  int dark = number_after(server_log, "blackout of ");
  ASSERT_GE(dark, 0) << server_log;
  int d = slot[0] == dark ? 0 : 1;
  ASSERT_EQ(slot[d], dark);
  EXPECT_NE(logs[d].find("Nothing from the server for 3 seconds"), std::string::npos) << logs[d];
  EXPECT_NE(logs[d].find("Server heard again after 12 seconds"), std::string::npos) << logs[d];
  std::string results[2];
  for (int i = 0; i < 2; i++) {
    size_t final_at = said[i].find("ride: results final");
    results[i] = test_read_file(homes[i] + "/Rutline/results.txt");
    printf("client %c, slot %d%s: %s\n%s\n", 'a' + i, slot[i], i == d ? ", blacked out" : "",
           final_at == std::string::npos ? "results not final"
                                         : said[i].substr(final_at, said[i].find('\n', final_at) - final_at).c_str(),
           results[i].c_str());
    EXPECT_NE(final_at, std::string::npos) << said[i];
    ASSERT_NE(results[i], "") << said[i];
  }
  EXPECT_EQ(results_without_date(results[0]), results_without_date(results[1]));
  // Both riders are listed: the heading, the two rows, two crossing blocks.
  EXPECT_EQ(std::count(results[d].begin(), results[d].end(), '\n'), 2 + 2 + 2 * 3) << results[d];
}

}  // namespace
