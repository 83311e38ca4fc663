/*
 * Checks data streams from opening to closing: which file a name leads to, reading plain, gzip and
 * archived data, writing, backups and renaming, and how an interrupted save is settled from its
 * journal. Names that start with "@" are looked up in the data folders, while other names are used
 * as paths. Most tests write files below the root, open them by name and compare the bytes. The
 * journal tests instead compare the files in the folder before and after data_replace_recover.
 */
#include "base/data/stream.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "base/data/index.h"
#include "data_fixture.h"
#include "platform/log.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(DataStream* stream) {
  std::string out;
  char block[333];
  while (size_t got = stream_read(stream, block, sizeof block)) out.append(block, got);
  return out;
}

// The whole data of an "@" name, or "(none)" when it does not open.
std::string slurp(const char* name) {
  DataStream* stream = data_open(name, "rb");
  if (!stream) return "(none)";
  std::string out = read_all(stream);
  data_close(stream);
  return out;
}

}  // namespace

using DataStreams = DataFolders;

TEST_F(DataStreams, ReadingOrderFoldersThenGzipThenIndex) {
  write("home/Rutline/config.gz", gzip_bytes("inflated config"));
  write("package/config", "package config");
  write("home/Rutline/both", "plain");
  write("home/Rutline/both.gz", gzip_bytes("gzip"));
  write("package/Mixed/Case.txt", "found by the index");
  write("package/pack.vak", vak_bytes({{"member.txt", "in the archive"}, {"z.gz", gzip_bytes("zz")}}));
  // The home folder's "config.gz" beats the plain "config" of the package folder, so both forms
  // are tried in one folder before the next folder is searched.
  EXPECT_EQ(slurp("@config"), "inflated config");
  // Within one folder the plain file comes before the gzip one.
  EXPECT_EQ(slurp("@both"), "plain");
  // The spelling differs from the one on disk, so this file is found through the index, which
  // ignores case.
  EXPECT_EQ(slurp("@mixed/case.TXT"), "found by the index");
  EXPECT_EQ(slurp("@Member.txt"), "in the archive");
  EXPECT_EQ(slurp("@z"), "zz");
  // A name that spells out ".gz" gives the packed bytes as they are, where "@z" gives them
  // inflated.
  EXPECT_EQ(slurp("@z.gz"), gzip_bytes("zz"));
  EXPECT_EQ(slurp("@missing"), "(none)");
  EXPECT_EQ(slurp((package + "config").c_str()), "package config");
  EXPECT_EQ(slurp("@Mixed"), "(none)");  // a folder is not a file
}

TEST_F(DataStreams, WritingGoesToTheHomeFolderOnly) {
  DataStream* stream = data_open("@setups/new/bike.txt", "wb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream_puts(stream, "gear "), 1);
  // The result is the number of characters written: "3 0.50" has 6.
  EXPECT_EQ(stream_printf(stream, "%d %.2f", 3, 0.5), 6);
  EXPECT_EQ(stream_putc(stream, '\n'), 1);
  EXPECT_EQ(stream_write(stream, "end", 3), 3u);
  data_close(stream);
  EXPECT_EQ(read("home/Rutline/setups/new/bike.txt"), "gear 3 0.50\nend");
  // When the home folder cannot be written, nothing goes to the package.
  fs::remove_all(root + "/home");
  // A plain file now stands where the parent of the home folder should be, so that folder cannot
  // be created and the open must fail.
  write("home", "a file where the home folder should be");
  EXPECT_EQ(data_open("@other.txt", "wb"), nullptr);
  EXPECT_FALSE(fs::exists(package + "other.txt"));
}

TEST_F(DataStreams, WritesThatWouldLeaveHomeAreRefused) {
  for (const char* name : {"@../escape", "@a/../../escape", "@/etc/escape", "@\\escape",
                           "@a\\..\\escape"}) {
    EXPECT_EQ(data_open(name, "wb"), nullptr) << name;
    // The mode "r+b" can write too, so it falls under the same rule.
    EXPECT_EQ(data_open(name, "r+b"), nullptr) << name;
  }
  EXPECT_FALSE(fs::exists(root + "/home/escape"));
  // Two dots are refused just as a whole part of the path; inside longer names such as "a..b" and
  // "..c" they are ordinary characters.
  DataStream* stream = data_open("@a..b/..c", "wb");
  EXPECT_NE(stream, nullptr);
  data_close(stream);
}

TEST_F(DataStreams, TooLongAJoinedPathFailsInsteadOfBeingCut) {
  std::string name = "@" + std::string(600, 'n');
  size_t keep = 511 - home.size();
  write("home/Rutline/" + std::string(keep, 'n'), "a different file");
  EXPECT_EQ(data_open(name.c_str(), "rb"), nullptr);
  EXPECT_EQ(data_open(name.c_str(), "wb"), nullptr);
}

TEST_F(DataStreams, ArchiveMembersEndAtTheirSize) {
  write("package/pack.vak", vak_bytes({{"ten", "0123456789"}, {"next", "NEXT DATA"}}));
  DataStream* stream = data_open("@ten", "rb");
  ASSERT_NE(stream, nullptr);
  char buffer[100];
  // The archive goes on with "NEXT DATA", but a read of 100 bytes stops at the member's 10.
  EXPECT_EQ(stream_read(stream, buffer, 100), 10u);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(stream_getc(stream), -1);
  // Valid offsets run from 0 to 9 here, so the size itself is refused, as is a negative offset.
  EXPECT_EQ(stream_seek(stream, 10), 0);
  EXPECT_EQ(stream_seek(stream, -1), 0);
  EXPECT_EQ(stream_seek(stream, 7), 1);
  EXPECT_EQ(stream_peekc(stream), '7');
  // A peeked byte counts as read in position, 7 + 1 = 8, although the next stream_getc still
  // returns it.
  EXPECT_EQ(stream->position, 8);
  EXPECT_EQ(stream_getc(stream), '7');
  EXPECT_EQ(stream_gets(stream, buffer, sizeof buffer), buffer);
  // The line reader also stops at the member's end, and it continues after the "7" that was peeked
  // and then read.
  EXPECT_STREQ(buffer, "89");
  EXPECT_EQ(stream_gets(stream, buffer, sizeof buffer), nullptr);
  data_close(stream);
}

TEST_F(DataStreams, GetsFollowsTheLineReader) {
  write("package/lines", "one\ntwo\nlast");
  DataStream* stream = data_open("@lines", "rb");
  ASSERT_NE(stream, nullptr);
  char buffer[8];
  memset(buffer, 'X', sizeof buffer);
  // With size 0 there is no room even for the terminator, so the buffer is left alone and the
  // result is null.
  EXPECT_EQ(stream_gets(stream, buffer, 0), nullptr);
  EXPECT_EQ(buffer[0], 'X');
  // Size 1 has room for the terminator only: the result is an empty string and no byte is taken
  // from the stream.
  EXPECT_EQ(stream_gets(stream, buffer, 1), buffer);
  EXPECT_STREQ(buffer, "");
  // Size 3 takes two characters and the terminator, so the rest of the line, "e\n", comes with the
  // next call.
  EXPECT_STREQ(stream_gets(stream, buffer, 3), "on");
  EXPECT_STREQ(stream_gets(stream, buffer, 8), "e\n");
  EXPECT_STREQ(stream_gets(stream, buffer, 8), "two\n");
  // The last line has no newline and is still returned; only the call after it gives null.
  EXPECT_STREQ(stream_gets(stream, buffer, 8), "last");
  EXPECT_EQ(stream_gets(stream, buffer, 8), nullptr);
  data_close(stream);
}

TEST_F(DataStreams, GzipHeadersWithEveryOptionalField) {
  std::string text = random_bytes(5000, 3);
  // Each optional field is tried alone and then all together, since a wrong length for one would
  // shift the start of the packed data.
  for (int flags : {0, 2, 4, 8, 16, 2 | 4 | 8 | 16}) {
    write("package/g.gz", gzip_bytes(text, flags));
    EXPECT_EQ(slurp("@g"), text) << "flags " << flags;
  }
}

TEST_F(DataStreams, BadGzipHeadersFailTheOpen) {
  std::string good = gzip_bytes("data", 8);
  std::string bad_method = good, bad_magic = good, bad_flags = good;
  // Byte 2 of the header is the method, byte 1 the second magic byte and byte 3 the flags, where
  // 32 is not one of the optional fields.
  bad_method[2] = 7;
  bad_magic[1] = 0x8c;
  bad_flags[3] = 32;
  std::string extra_too_long = gzip_bytes("data", 4);
  // Byte 10 is the low byte of the extra field's length, so 5 becomes 255, which reaches past the
  // end of the file.
  extra_too_long[10] = (char)0xff;
  for (const std::string& bytes :
       {bad_method, bad_magic, bad_flags, good.substr(0, 3), extra_too_long}) {
    write("package/bad.gz", bytes);
    EXPECT_EQ(slurp("@bad"), "(none)");
  }
}

TEST_F(DataStreams, TruncatedOrDamagedGzipEndsEarly) {
  std::string text = random_bytes(200000, 4);
  std::string packed = gzip_bytes(text);
  write("package/cut.gz", packed.substr(0, packed.size() / 2));
  std::string got = slurp("@cut");
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), text.size());
  // What comes out before the cut must be the true start of the text, with nothing wrong at its
  // end.
  EXPECT_EQ(got, text.substr(0, got.size()));
  std::string words;
  for (int i = 0; i < 20000; i++) words += "word" + std::to_string(i % 300) + " ";
  std::string damaged = gzip_bytes(words);
  // The bytes from 100 to 199 lie beyond the header, so the open succeeds and the damage is met
  // while inflating.
  for (size_t i = 100; i < 200; i++) damaged[i] = (char)0xff;
  write("package/cut.gz", damaged);
  // Just a difference is asked for, because how much comes out before the damage is noticed is
  // left open.
  EXPECT_NE(slurp("@cut"), words);
}

TEST_F(DataStreams, GzipMembersInflateInPlaceWithinTheirBytes) {
  // Each member ends where its bytes end, even cut short in the archive.
  std::string a = random_bytes(70000, 5), b = random_bytes(3000, 6);
  std::string packed_a = gzip_bytes(a);
  write("package/pack.vak", vak_bytes({{"a.gz", packed_a},
                                       {"b.gz", gzip_bytes(b)},
                                       {"cut.gz", packed_a.substr(0, 20000)},
                                       {"after", std::string(50000, 'A')}}));
  EXPECT_EQ(slurp("@a"), a);
  EXPECT_EQ(slurp("@b"), b);
  // The cut member is followed at once by 50000 bytes of "A". Inflating must stop at its 20000
  // bytes and not take those as more packed data.
  std::string cut = slurp("@cut");
  EXPECT_LT(cut.size(), a.size());
  EXPECT_EQ(cut, a.substr(0, cut.size()));
}

TEST_F(DataStreams, GetcAcrossWindowEdgesEqualsBulkRead) {
  std::string text = random_bytes(100000, 7);
  write("package/r.gz", gzip_bytes(text, 0, 1));
  DataStream* stream = data_open("@r", "rb");
  ASSERT_NE(stream, nullptr);
  std::string got;
  // Every 97th round peeks first and ends the loop if that gives -1. The other rounds use -2,
  // which only keeps the loop going, and leave the end to stream_getc below. Peeking at such
  // spaced places shows that a peeked byte is neither lost nor given twice.
  for (int c, i = 0; (c = i % 97 == 0 ? stream_peekc(stream) : -2) != -1; i++) {
    c = stream_getc(stream);
    if (c < 0) break;
    got += (char)c;
  }
  EXPECT_EQ(got, text);
  EXPECT_EQ(stream->position, (int64_t)text.size());
  // A gzip stream cannot seek, and the refused call must leave position where it was.
  EXPECT_EQ(stream_seek(stream, 0), 0);
  EXPECT_EQ(stream->position, (int64_t)text.size());
  data_close(stream);
  EXPECT_EQ(slurp("@r"), text);
}

TEST_F(DataStreams, BackupModeKeepsNumberedCopies) {
  std::string path = home + "notes.txt";
  for (const char* text : {"first", "second", "third"}) {
    // The "~" in the mode keeps the old file as a numbered copy before the new one is written. The
    // first round finds no old file; the second puts "first" aside as copy 1 and the third
    // "second" as copy 2, so higher numbers are newer.
    DataStream* stream = data_open("@notes.txt", "~wb");
    ASSERT_NE(stream, nullptr);
    stream_puts(stream, text);
    data_close(stream);
  }
  EXPECT_EQ(read("home/Rutline/notes.txt"), "third");
  EXPECT_EQ(read("home/Rutline/notes.txt.~1~"), "first");
  EXPECT_EQ(read("home/Rutline/notes.txt.~2~"), "second");
  EXPECT_FALSE(fs::exists(home + "notes.txt.~3~"));
}

TEST_F(DataStreams, RenameNeverReplacesAFile) {
  write("home/Rutline/old", "old");
  write("home/Rutline/taken", "taken");
  // The refused rename must leave both files as they were; "@old" is still there for the next
  // call.
  EXPECT_EQ(data_rename("@old", "@taken"), 0);
  EXPECT_EQ(read("home/Rutline/taken"), "taken");
  EXPECT_EQ(data_rename("@old", "@new"), 1);
  EXPECT_EQ(read("home/Rutline/new"), "old");
  EXPECT_FALSE(fs::exists(home + "old"));
  // A name with "@" may not leave the home folder, whereas the plain paths in the next call may
  // lead elsewhere.
  EXPECT_EQ(data_rename("@new", "@../outside"), 0);
  EXPECT_EQ(data_rename((home + "new").c_str(), (root + "/moved").c_str()), 1);
  EXPECT_EQ(read("moved"), "old");
}

TEST_F(DataStreams, WritersRefuseCompressedStreams) {
  write("package/c.gz", gzip_bytes("abc"));
  DataStream* stream = data_open("@c", "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream_putc(stream, 'x'), 0);
  EXPECT_EQ(stream_write(stream, "x", 1), 0u);
  // The refused writes must not move the stream, so the first byte is still "a".
  EXPECT_EQ(stream_getc(stream), 'a');
  data_close(stream);
}

namespace {

// Every file below a folder by its path there, but the log.
std::map<std::string, std::string> tree(const std::string& root) {
  // The keys begin with "/" because root ends without one, as in "/home/Rutline/trk/statues".
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().filename() != "log.txt")
      files[entry.path().string().substr(root.size())] = test_read_file(entry.path().string());
  return files;
}

// The track folder "trk" with a save's leftovers, the player's own files
// beside them, and files outside it that a journal might name.
class Journals : public DataFolders {
 protected:
  void SetUp() override {
    // The base must come first: it sets root and home, which the paths below are built from, and
    // it unsets ORBA_LOGFILE.
    DataFolders::SetUp();
    folder = home + "trk";
    outside = root + "/outside";
    // The root and its slash are cut off again because write takes a path relative to root.
    for (const char* name : {"/notes.txt", "/todo.txt", "/todo.txt.old"})
      write(outside.substr(root.size() + 1) + name, std::string("mine ") + name);
    write("home/Rutline/notes.txt", "mine, at home");
    for (const char* name : {"terrain.hf", "terrain.hf.new", "statues", "statues.old", "notes.txt",
                             "notes.txt.new"})
      write(std::string("home/Rutline/trk/") + name, std::string("bytes of ") + name);
    // The log goes outside the home folder, and its state is reset so that the new variable is
    // used.
    setenv("ORBA_LOGFILE", (root + "/log.txt").c_str(), 1);
    orba_log_reset_for_test();
  }
  // Undoes SetUp in reverse order: the log is reset first, and the base deletes the tree last.
  void TearDown() override {
    orba_log(nullptr);
    orba_log_reset_for_test();
    unsetenv("ORBA_LOGFILE");
    DataFolders::TearDown();
  }
  // The journal's text with {F} for the folder's path and {O} for one outside.
  void journal(std::string text) {
    // Both marks are 3 characters long. The inner loop runs until no mark is left and ends because
    // the paths put in contain none.
    for (auto [mark, by] : {std::pair{"{F}", folder}, std::pair{"{O}", outside}})
      for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, by);
    write("home/Rutline/trk/.replacing", text);
  }
  size_t log_count(const std::string& words) {
    // The search goes on after each match, so overlapping matches would count once.
    std::string log = read("log.txt");
    size_t n = 0;
    for (size_t at = 0; (at = log.find(words, at)) != std::string::npos; at += words.size()) n++;
    return n;
  }
  std::string folder, outside;
};

}  // namespace

// A journal from someone else's folder: a name outside the folder, a part
// "..", a slash, a control byte, a newline that splits a name, a file no
// track has, a journal cut short or too long. Each is refused, told once,
// and nothing anywhere is changed or deleted; the track is not settled.
TEST_F(Journals, AHostileJournalIsRefusedAndTouchesNothing) {
  const std::string rows[] = {
      "0 {O}/notes.txt\n1 {O}/todo.txt\nback\n",
      "0 {O}/notes.txt\n1 {O}/todo.txt\n",
      "1 {F}/terrain.hf\n0 {O}/notes.txt\nback\n",
      "1 {F}/../trk/terrain.hf\nback\n",
      "1 {F}/terrain.hf\n1 statues\nback\n",
      "0 ../notes.txt\nend\nback\n",
      "1 sub/terrain.hf\nend\n",
      "1 terrain.hf\x01\nend\nback\n",
      "1 statues\n0 terr\nain.hf\nend\nback\n",
      "0 notes.txt\nend\nback\n",
      "0 .replacing\nend\nback\n",
      "1 terrain.hf\n1 statues\n",
      "1 terrain.hf\nend\nba",
      "1 terrain.hf\nend\nback\nback\n",
      "1 terrain.hf\n1 terrain.hf\nend\n",
      "",
      std::string("1 statues\n\0\nend\n", 16),
      // 4 MB of lines that each name a file once: refused for its size
      // alone, before it is parsed.
      [] {
        // The names are numbered so that no line repeats another; a repeated name is a reason of
        // its own to refuse a journal, as a row above shows.
        std::string big = "1 terrain.hf\n1 statues\n";
        for (int n = 0; big.size() < 4 << 20; n++) big += "0 decals." + std::to_string(n) + "\n";
        return big + "end\n";
      }(),
  };
  int row = 0;
  for (const std::string& text : rows) {
    SCOPED_TRACE("row " + std::to_string(row++));
    journal(text);
    // The snapshot holds the journal too, so a refused journal must itself stay in place
    // unchanged.
    auto before = tree(root);
    // The lock file may come from an earlier row or from the call below, so it is taken out of
    // both snapshots.
    before.erase("/home/Rutline/trk/.replacing.lock");
    size_t told = log_count("Refused the journal"), long_told = log_count("(too long)");
    EXPECT_EQ(data_replace_recover("@trk"), 0);
    EXPECT_EQ(log_count("Refused the journal"), told + 1);
    // The comparison adds 1 just for the row of 4 MB; the other rows are far below 1 MiB and must
    // be refused for another reason.
    EXPECT_EQ(log_count("(too long)"), long_told + (text.size() > 1 << 20));
    auto after = tree(root);
    after.erase("/home/Rutline/trk/.replacing.lock");
    // A plain truth check keeps a failure from printing every file, the 4 MB journal among them.
    EXPECT_TRUE(after == before);
  }
}

// Journals the save writes, and those its old form left (whole paths, all
// in their own folder, old files aside as name + ".old"), are settled: a
// copied folder settles itself, forward or back, and only the files its
// journal names move.
TEST_F(Journals, OwnJournalsOfBothFormsAreSettled) {
  // statues is in place (its old file aside), terrain.hf waits.
  journal("1 {F}/statues\n1 {F}/terrain.hf\n");
  // Without a "back" line the save is carried forward: terrain.hf.new replaces terrain.hf, the old
  // statues file is deleted, and the journal goes too.
  ASSERT_EQ(data_replace_recover("@trk"), 1);
  EXPECT_EQ(read("home/Rutline/trk/terrain.hf"), "bytes of terrain.hf.new");
  EXPECT_EQ(read("home/Rutline/trk/statues"), "bytes of statues");
  EXPECT_FALSE(fs::exists(folder + "/statues.old"));
  EXPECT_FALSE(fs::exists(folder + "/.replacing"));
  // The journal does not name this file, so it stays although its name ends in ".new".
  EXPECT_EQ(read("home/Rutline/trk/notes.txt.new"), "bytes of notes.txt.new");
  EXPECT_EQ(log_count("Finished an interrupted save in 'trk'"), 1u);

  // The same swap being undone: each old file back, the new ones gone.
  TearDown();
  // Running the pair again restores the leftovers and starts an empty log, so the count below is 1
  // once more. It also sets folder anew, which journal needs for its {F} marks.
  SetUp();
  journal("1 {F}/statues\n1 {F}/terrain.hf\nback\n");
  ASSERT_EQ(data_replace_recover("@trk"), 1);
  // The file had already been swapped, so its old bytes return from statues.old. The next one had
  // not been, so it keeps its bytes and only its ".new" file is removed.
  EXPECT_EQ(read("home/Rutline/trk/statues"), "bytes of statues.old");
  EXPECT_EQ(read("home/Rutline/trk/terrain.hf"), "bytes of terrain.hf");
  EXPECT_FALSE(fs::exists(folder + "/terrain.hf.new"));
  EXPECT_EQ(log_count("Undid an interrupted save in 'trk'"), 1u);

  // Today's form, copied from another folder: "statues.old" is the
  // player's, its aside has a name of its own, and "decals" is new.
  TearDown();
  SetUp();
  write("home/Rutline/trk/.replacing-statues", "bytes of the old statues");
  write("home/Rutline/trk/decals", "bytes of the new decals");
  // A 1 marks a file that had an older one, a 0 one that had none. Undoing therefore brings the
  // old statues back from ".replacing-statues" but deletes decals.
  journal("1 statues\n0 decals\n1 terrain.hf\nend\nback\n");
  ASSERT_EQ(data_replace_recover("@trk"), 1);
  EXPECT_EQ(read("home/Rutline/trk/statues"), "bytes of the old statues");
  // In this form the file "statues.old" is not the one set aside, so it must survive the undo
  // untouched.
  EXPECT_EQ(read("home/Rutline/trk/statues.old"), "bytes of statues.old");
  EXPECT_EQ(read("home/Rutline/trk/terrain.hf"), "bytes of terrain.hf");
  EXPECT_FALSE(fs::exists(folder + "/decals"));
  EXPECT_FALSE(fs::exists(folder + "/terrain.hf.new"));
  EXPECT_FALSE(fs::exists(folder + "/.replacing-statues"));
}
