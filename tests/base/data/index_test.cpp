/*
 * Checks the index of data names, which covers the plain files of both folders and the members of
 * their archives. Tests lay out files, look names up through find or list them through all_names,
 * and compare offsets, sizes and priorities worked out by hand. The index is built once and then
 * kept, so files must be written before the first lookup, or the index reset after a change.
 */
#include "base/data/index.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "data_fixture.h"

namespace {

std::vector<std::string> all_names() {
  std::vector<std::string> names;
  // The list ends with a null pointer, and a null list counts as empty.
  for (const char* const* name = data_names(); name && *name; name++) names.push_back(*name);
  return names;
}

class DataIndex : public DataFolders {
 protected:
  // The entry a lookup finds, as "name@offset+size" (or "none").
  std::string find(const char* name, int want_compressed = 0) {
    // Starts at -1, so a lookup that leaves the flag unset fails the comparison below.
    int compressed = -1;
    const DataIndexEntry* entry = data_index_find(name, &compressed);
    if (!entry) return "none";
    EXPECT_EQ(compressed, want_compressed) << name;
    return std::string(entry->name) + "@" + std::to_string(entry->offset) + "+" +
           std::to_string(entry->size);
  }
};

}  // namespace

TEST_F(DataIndex, ArchiveHeaderGivesOffsetsAndSizes) {
  write("package/pack.vak", "12 a/b.txt\n3 c.txt\n-\n" + std::string(15, 'x'));
  // The header takes 11 + 8 + 2 = 21 bytes, so the first member starts at 21 and the second at 21
  // + 12 = 33.
  EXPECT_EQ(find("a/b.txt"), "a/b.txt@21+12");
  EXPECT_EQ(find("c.txt"), "c.txt@33+3");
  int compressed;
  EXPECT_EQ(std::string(data_index_find("c.txt", &compressed)->path), package + "pack.vak");
}

TEST_F(DataIndex, DamagedArchivesAddNothing) {
  // One bad line drops the whole archive, its good members included, while the archive stays
  // listed as a plain file. "past the end" is short by one byte: the members need 12 + 3 = 15 and
  // 14 follow the header. In "sizes overflow" each size fits in 64 signed bits, but the sum of the
  // first two does not.
  struct Case {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"crlf", "12 a/b.txt\r\n3 c.txt\r\n-\r\n" + std::string(15, 'x')},
      {"no end line", "12 a/b.txt\n3 c.txt\n"},
      {"negative size", "-3 a/b.txt\n3 c.txt\n-\nxxxxxx"},
      {"past the end", "12 a/b.txt\n3 c.txt\n-\n" + std::string(14, 'x')},
      {"stray line", "3 a/b.txt\nhello\n3 c.txt\n-\nxxxxxx"},
      {"line too long", "3 " + std::string(1030, 'n') + "\n3 c.txt\n-\nxxxxxx"},
      {"huge size", "99999999999999999999999 a/b.txt\n3 c.txt\n-\nxxx"},
      // Sizes that wrap round when summed: the small member would land
      // before the file's start.
      {"sizes overflow",
       "9223372036854775000 a/b.txt\n9223372036854775000 d.txt\n3 c.txt\n-\nxxx"},
  };
  for (const Case& c : cases) {
    write("package/bad.vak", c.bytes);
    // Without the reset every round would be answered from the index of the first archive.
    data_index_reset_for_test();
    EXPECT_EQ(find("c.txt"), "none") << c.why;
    EXPECT_EQ(find("a/b.txt"), "none") << c.why;
    EXPECT_EQ(find("bad.vak"), "bad.vak@0+" + std::to_string(c.bytes.size())) << c.why;
  }
}

TEST_F(DataIndex, OddMemberLines) {
  // A size without a name is skipped; runs of "/" count as one; any one
  // character separates; the first of two equal names wins.
  // The nameless member's bytes keep their place.
  write("package/odd.vak", "4\n2 x//y\n1\ty z\n3 dup\n3 dup\n-\n....xxyddd---");
  // The header is 2 + 7 + 6 + 6 + 6 + 2 = 29 bytes long and the nameless member takes 4 more, so
  // "x/y" starts at 33, "y z" at 35 and the first "dup" at 36.
  EXPECT_EQ(find("x/y"), "x/y@33+2");
  EXPECT_EQ(find("y z"), "y z@35+1");
  EXPECT_EQ(find("dup"), "dup@36+3");
  EXPECT_EQ(all_names(), (std::vector<std::string>{"dup", "odd.vak", "x/y", "y z"}));
}

TEST_F(DataIndex, PlainFilesBeatMembersAndTheFirstArchiveWins) {
  write("package/b.vak", vak_bytes({{"shared.txt", "from b"}, {"only-b", "b"}}));
  write("package/a.vak", vak_bytes({{"shared.txt", "from a"}}));
  write("home/Rutline/c.vak", vak_bytes({{"only-b", "from c"}, {"top", "c"}}));
  write("package/top", "plain");
  std::string a_header = "6 shared.txt\n-\n";
  // The header has 13 + 2 = 15 bytes. The archive a.vak wins by its name, although b.vak was
  // written first.
  EXPECT_EQ(find("shared.txt"), "shared.txt@" + std::to_string(a_header.size()) + "+6");
  int compressed;
  EXPECT_STREQ(data_index_find("shared.txt", &compressed)->path, (package + "a.vak").c_str());
  // Archives rank by name across both folders, so b.vak in the package folder beats c.vak in the
  // home folder.
  EXPECT_STREQ(data_index_find("only-b", &compressed)->path, (package + "b.vak").c_str());
  // A plain file wins even from the package folder against a member of a home archive; its 5 bytes
  // are "plain".
  EXPECT_EQ(find("top"), "top@0+5");
}

TEST_F(DataIndex, LookupIgnoresCaseAndFindsGzipAliases) {
  write("home/Rutline/tracks/abc/terrain.hf.gz", "zz");
  write("package/x.vak", vak_bytes({{"Sounds/Engine.GZ", "12345"}}));
  // The flag is 1 only when the name was asked for without its ".gz"; the full name in the next
  // line gives 0. The entry keeps the spelling it has on disk.
  EXPECT_EQ(find("Tracks/ABC/TERRAIN.HF", 1), "tracks/abc/terrain.hf.gz@0+2");
  EXPECT_EQ(find("tracks/abc/terrain.hf.gz", 0), "tracks/abc/terrain.hf.gz@0+2");
  EXPECT_EQ(find("sounds/engine", 1), "Sounds/Engine.GZ@21+5");
  EXPECT_EQ(find("tracks/abc"), "none");
}

TEST_F(DataIndex, NamesAreSortedWithoutDuplicates) {
  write("home/Rutline/b", "1");
  write("package/b", "2");
  write("package/a/c", "3");
  write("package/z.vak", vak_bytes({{"b", "4"}, {"B", "5"}, {"inner.vak", vak_bytes({{"q", "q"}})}}));
  // Upper case sorts before lower case, and "B" and "b" both stay since only equal names are
  // merged. An archive inside an archive is listed but not opened, so "q" does not appear.
  EXPECT_EQ(all_names(), (std::vector<std::string>{"B", "a/c", "b", "inner.vak", "z.vak"}));
}

TEST_F(DataIndex, LinkedFoldersAreNotFollowed) {
  write("package/real/file", "1");
  ASSERT_EQ(symlink((package + "real").c_str(), (package + "link").c_str()), 0);
  // This link fails because the folder "loop" does not exist yet; the write below creates it and
  // the same call then succeeds. The link points at its own parent, so a walk that followed it
  // would not end.
  ASSERT_EQ(symlink((package + "loop").c_str(), (package + "loop/self").c_str()), -1);
  write("package/loop/x", "2");
  ASSERT_EQ(symlink((package + "loop").c_str(), (package + "loop/self").c_str()), 0);
  ASSERT_EQ(symlink((package + "real/file").c_str(), (package + "file-link").c_str()), 0);
  // A link to a file is listed like a file, while "link" and "loop/self" add nothing.
  EXPECT_EQ(all_names(), (std::vector<std::string>{"file-link", "loop/x", "real/file"}));
}

TEST_F(DataIndex, BuiltOncePerRun) {
  write("package/early", "1");
  EXPECT_EQ(data_index_build(), 1);
  write("package/late", "2");
  // The second call also reports success but does not look at the folders again, so "late" stays
  // unknown.
  EXPECT_EQ(data_index_build(), 1);
  EXPECT_EQ(all_names(), (std::vector<std::string>{"early"}));
}

TEST_F(DataIndex, CompareOrders) {
  DataIndexEntry a = {"/p", "b", 0, 1, 2}, b = {"/p", "a", 0, 1, 3}, c = {"/p", "b", 9, 1, 2};
  EXPECT_GT(data_index_cmp_name(&a, &b), 0);
  EXPECT_LT(data_index_cmp_priority(&a, &b), 0);
  // a and c differ only in their third value, 0 against 9, which settles the order when name and
  // priority are equal.
  EXPECT_LT(data_index_cmp_name(&a, &c), 0);
  EXPECT_LT(data_index_cmp_priority(&a, &c), 0);
  EXPECT_EQ(data_index_cmp_name(&a, &a), 0);
}

TEST_F(DataIndex, EveryArchiveTakesTheNextPriorityEvenWhenDropped) {
  // Two folders: plain files have 0 and 1, the archives 2, 3, 4 in name order.
  write("package/a.vak", "3 lost\n");  // no "-" line: dropped
  write("package/b.vak", vak_bytes({{"from-b", "b"}}));
  write("home/Rutline/c.vak", vak_bytes({{"from-c", "c"}}));
  int compressed;
  ASSERT_EQ(find("lost"), "none");
  EXPECT_EQ(data_index_find("from-b", &compressed)->priority, 3);
  EXPECT_EQ(data_index_find("from-c", &compressed)->priority, 4);
  // The archive file itself ranks as a plain file of its folder, apart from the number its members
  // get.
  EXPECT_EQ(data_index_find("c.vak", &compressed)->priority, 0);
  EXPECT_EQ(data_index_find("b.vak", &compressed)->priority, 1);
}
