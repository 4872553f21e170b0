// Data roots, opening names with their variants, the file index and archives, writing, backups,
// renaming and whole-file reading.
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/zv_alloc.h"
#include "support/data_test_util.h"
#include "platform/platform.h"

namespace {

// A missing file reads as "<absent>", so it cannot be mistaken for a file that exists but is
// empty.
std::string read_name(const char *name) {
    data_file *f = data_open(name, "rb");
    if (!f) return "<absent>";
    std::string s = data_test_drain(f);
    data_close(f);
    return s;
}

class DataOpen : public DataRoots {};

// Root 0 is the home and root 1 the game directory. Indices outside that range give null.
TEST_F(DataOpen, RootsComeFromTheEnvironmentNormalised) {
    EXPECT_STREQ(data_root(0), home.c_str());
    EXPECT_STREQ(data_root(1), game.c_str());
    EXPECT_EQ(data_root(2), nullptr);
    EXPECT_EQ(data_root(-1), nullptr);
    EXPECT_STREQ(data_home(), home.c_str());

    // Each change to the environment below comes after data_index_free, so the next data_root call
    // reads the variables afresh.
    data_index_free();
    // Runs of '/' and '\' collapse to a single '/', and exactly one trailing slash is kept: tmp +
    // "//x\\y//" becomes tmp + "/x/y/".
    setenv("ZV_HOME", (tmp + "//x\\\\y//").c_str(), 1);
    EXPECT_EQ(std::string(data_root(1)), tmp + "/x/y/");

    data_index_free();
    setenv("ZV_HOME", "", 1); // empty means unset, never the file system root
    EXPECT_STRNE(data_root(1), "/");

    // Without the XDG variable the home is under ~/.local/share; without ZV_HOME the game
    // directory is the one holding the running program.
    data_index_free();
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (tmp + "/h").c_str(), 1);
    unsetenv("ZV_HOME");
    EXPECT_EQ(std::string(data_root(0)), tmp + "/h/.local/share/Zelvo/");
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    *strrchr(exe, '/') = 0;
    // The executable's path, cut at its last '/', is the directory that must serve as the game
    // root, with a slash added.
    EXPECT_EQ(std::string(data_root(1)), std::string(exe) + "/");
    EXPECT_EQ(data_root_count(), 2);

    // No home at all: the game directory is the only root and nothing may be written.
    data_index_free();
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    setenv("ZV_HOME", game.c_str(), 1);
    // With neither XDG_DATA_HOME nor HOME set, no home root exists. The count falls to 1, and "@"
    // writes are refused instead of being sent to the game directory.
    EXPECT_EQ(data_root_count(), 1);
    EXPECT_EQ(data_home(), nullptr);
    EXPECT_EQ(data_open("@new.txt", "wb"), nullptr);
    EXPECT_FALSE(data_test_exists(game + "new.txt"));
}

TEST_F(DataOpen, ReadFallsBackToGameDirAndWritesLandInHome) {
    data_test_write(game + "config", "from game\n");
    EXPECT_EQ(read_name("@config"), "from game\n");

    data_file *w = data_open("@config", "wb");
    ASSERT_NE(w, nullptr);
    // data_printf returns the number of bytes written: "rate 7 1.50\n" is 12.
    EXPECT_EQ(data_printf(w, "%s %d %.2f\n", "rate", 7, 1.5), 12);
    EXPECT_EQ(data_putc(w, 'x'), 1);
    EXPECT_EQ(data_write(w, "yz", 2), 2);
    EXPECT_GE(data_puts(w, "\n"), 0);
    EXPECT_EQ(data_getc(w), -1); // a writer yields nothing
    data_close(w);
    // The write went to the home root only. The game root's copy is untouched and is now hidden
    // behind the home copy.
    EXPECT_EQ(data_test_read(home + "config"), "rate 7 1.50\nxyz\n");
    EXPECT_EQ(data_test_read(game + "config"), "from game\n");
    EXPECT_EQ(read_name("@config"), "rate 7 1.50\nxyz\n"); // home first

    // Directories along the path are made, in the home directory only.
    w = data_open("@demos/sub/a.zvdemo", "wb");
    // The missing directories demos and demos/sub are created on the way, under the home root
    // alone.
    ASSERT_NE(w, nullptr);
    data_close(w);
    EXPECT_TRUE(data_test_exists(home + "demos/sub/a.zvdemo"));
    EXPECT_FALSE(data_test_exists(game + "demos"));

    // A read handle refuses writes.
    data_file *r = data_open("@config", "rb");
    // On a read handle, data_putc and data_write each return 0 bytes written.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(data_putc(r, 'a'), 0);
    EXPECT_EQ(data_write(r, "a", 1), 0);
    data_close(r);

    // A write that never reached the disk is reported when the handle is closed.
    w = data_open("/dev/full", "wb");
    // The error from /dev/full need not show until the buffer is flushed. The close reports it by
    // returning 0, where the good close below returns 1.
    ASSERT_NE(w, nullptr);
    data_printf(w, "%s", std::string(100000, 'x').c_str());
    EXPECT_EQ(data_close(w), 0);
    w = data_open("@ok.txt", "wb");
    ASSERT_NE(w, nullptr);
    data_puts(w, "fine");
    EXPECT_EQ(data_close(w), 1);

    // A missing "@" name, a missing absolute path and a directory all give null.
    EXPECT_EQ(data_open("@missing", "rb"), nullptr);
    EXPECT_EQ(data_open((game + "missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(data_open(game.c_str(), "rb"), nullptr); // a directory is not a file
}

TEST_F(DataOpen, VariantsAreTriedInOrder) {
    std::string text = "variant text\n";
    data_test_write(game + "a.txt.gz", data_test_gzip(text));
    data_test_write(game + "b.txt.scram", data_test_scrambled(text));
    data_test_write(game + "c.txt.gz.scram", data_test_scrambled(data_test_gzip(text)));
    data_test_write(game + "d.txt", "plain\n");
    data_test_write(game + "d.txt.gz", data_test_gzip("zipped\n"));
    EXPECT_EQ(read_name("@a.txt"), text);
    EXPECT_EQ(read_name("@b.txt"), text);
    EXPECT_EQ(read_name("@c.txt"), text);
    // When both d.txt and d.txt.gz exist, the plain file wins, so the plain name is tried before
    // its variants.
    EXPECT_EQ(read_name("@d.txt"), "plain\n");
    EXPECT_EQ(read_name((game + "c.txt").c_str()), text); // plain paths too

    data_file *f = data_open("@c.txt", "rb");
    ASSERT_NE(f, nullptr);
    // A file that is both compressed and scrambled carries both flags. Its bytes are unscrambled
    // first and then inflated.
    EXPECT_TRUE(f->gzip && f->scrambled);
    data_close(f);
}

TEST_F(DataOpen, ScrambleIsPositionalAndInvolutive) {
    std::string plain(1000, '\0');
    for (size_t i = 0; i < plain.size(); i++)
        plain[i] = (char)(i * 7);
    std::string s = plain;
    // The scramble depends on each byte's offset as well as its value. The split below, with
    // pieces at 0, 3 and 503 covering all 1000 bytes, must therefore match the single pass.
    data_scramble(s.data(), s.size(), 0);
    EXPECT_NE(s, plain);
    // Scrambling in pieces at their offsets equals scrambling at once.
    std::string t = plain;
    data_scramble(t.data(), 3, 0);
    data_scramble(t.data() + 3, 500, 3);
    data_scramble(t.data() + 503, 497, 503);
    EXPECT_EQ(s, t);
    // Scrambling the same bytes again at the same offset restores them.
    data_scramble(s.data(), s.size(), 0);
    EXPECT_EQ(s, plain);

    // A handle over scrambled bytes must give back the plain bytes when read.
    data_file *f = data_test_handle(data_test_scrambled(plain), 0, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(data_test_drain(f), plain);
    data_close(f);
}

TEST_F(DataOpen, LongNamesFailInsteadOfBeingCut) {
    // Build a name whose 511-character cut would name an existing file.
    std::string name;
    // The loop appends 61-character segments until home plus name exceeds 520 characters, which is
    // longer than DATA_NAME_MAX.
    while (home.size() + name.size() < 520)
        name += std::string(60, 'd') + "/";
    name += "file.txt";
    std::string cut = (home + name).substr(0, DATA_NAME_MAX);
    // Trailing slashes are trimmed so the cut path names a file. If a truncated name were opened,
    // it would reach that file.
    while (cut.back() == '/')
        cut.pop_back();
    data_test_write(cut, "wrong file\n");
    // Both reading and writing refuse the long name. The file at the cut path keeps its text, and
    // nothing is created under the full name.
    EXPECT_EQ(data_open(("@" + name).c_str(), "rb"), nullptr);
    EXPECT_EQ(data_open(("@" + name).c_str(), "wb"), nullptr);
    EXPECT_EQ(data_test_read(cut), "wrong file\n");
    EXPECT_FALSE(data_test_exists(home + name));
    data_test_write(home + "short.txt", "keep\n");
    // A rename to a name that is too long fails, and the source is left in place.
    EXPECT_EQ(data_rename("@short.txt", ("@" + name).c_str()), 0);
    EXPECT_EQ(data_test_read(home + "short.txt"), "keep\n");
    char buf[64];
    // A 4-byte buffer cannot hold the home path plus "x", so 0 is returned.
    EXPECT_EQ(data_home_path("@x", buf, 4), 0);
}

TEST_F(DataOpen, PushBackPeekGetsAndSeek) {
    data_test_write(game + "lines.txt", "ab\ncd\nlast");
    data_file *f = data_open("@lines.txt", "rb");
    ASSERT_NE(f, nullptr);
    // Peeking does not consume a byte, so a second peek sees the same one.
    EXPECT_EQ(data_peek(f), 'a');
    EXPECT_EQ(data_peek(f), 'a');
    char buf[16];
    EXPECT_STREQ(data_gets(f, buf, sizeof buf), "ab\n");
    // With a buffer of 2, one byte and the terminator fit, so only "c" is read and "d\n" stays for
    // the next call.
    EXPECT_STREQ(data_gets(f, buf, 2), "c"); // size-1 bytes at most
    EXPECT_STREQ(data_gets(f, buf, sizeof buf), "d\n");
    // The pushed-back byte comes before the remaining "last": the three bytes read are "Zla".
    data_ungetc(f, 'Z');
    EXPECT_EQ(data_read(f, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "Zla");
    // The last line has no newline, so data_gets returns what is left, "st", and the next call
    // returns null.
    EXPECT_STREQ(data_gets(f, buf, sizeof buf), "st");
    EXPECT_EQ(data_gets(f, buf, sizeof buf), nullptr);
    EXPECT_EQ(data_getc(f), -1);
    EXPECT_EQ(data_peek(f), -1);

    // Offset 3 is the start of the second line. A negative offset is refused with 0.
    EXPECT_EQ(data_seek(f, 3), 1);
    EXPECT_EQ(data_getc(f), 'c');
    EXPECT_EQ(data_seek(f, -1), 0);
    data_close(f);

    data_test_write(game + "z.txt.gz", data_test_gzip("zipped"));
    data_test_write(game + "s.txt.scram", data_test_scrambled("scrambled"));
    f = data_open("@z.txt", "rb");
    ASSERT_NE(f, nullptr);
    // A handle opened by name over gzip or scrambled data refuses to seek, even to 0.
    EXPECT_EQ(data_seek(f, 0), 0);
    data_close(f);
    f = data_open("@s.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(data_seek(f, 0), 0);
    data_close(f);
}

// ---- index and archives ------------------------------------------------------------------

class DataIndex : public DataRoots {};

TEST_F(DataIndex, PrioritiesLooseBeatsArchiveEarlierArchiveBeatsLater) {
    data_test_write(game + "tracks/a/terrain.hf", "loose");
    data_test_write(game + "a.saf",
                    data_test_archive({{"tracks/a/terrain.hf", "member-a"},
                                       {"shared.txt", "from a"},
                                       {"pic.txt.gz", data_test_gzip("from a gz")}}));
    data_test_write(game + "b.saf", data_test_archive({{"shared.txt", "from b"},
                                                       {"pic.txt", "from b plain"},
                                                       {"only_b.txt", "bee"}}));
    // Only through the index: not before it is built.
    EXPECT_EQ(data_open("@only_b.txt", "rb"), nullptr);
    // Before the index is built, the names inside the archives cannot be found.
    EXPECT_EQ(data_index_find("only_b.txt"), -1);
    const char *const *list = data_index_build();
    ASSERT_NE(list, nullptr);
    // A second build returns the same list pointer instead of building again.
    EXPECT_EQ(data_index_build(), list); // built once

    EXPECT_EQ(read_name("@tracks/a/terrain.hf"), "loose");
    // Through the index, names match regardless of case.
    EXPECT_EQ(read_name("@TRACKS/A/TERRAIN.HF"), "loose"); // through the index, any case
    EXPECT_EQ(read_name("@shared.txt"), "from a");
    EXPECT_EQ(read_name("@only_b.txt"), "bee");
    // The ".gz" form in the earlier archive beats the plain form in the later one.
    EXPECT_EQ(read_name("@pic.txt"), "from a gz");

    // Entries that share a name sit next to each other in priority order, so i + 1 is the next
    // copy of the same name.
    int i = data_index_find("TRACKS/a/Terrain.HF");
    ASSERT_GE(i, 0);
    EXPECT_EQ(data_index_entry_at(i)->priority, 1);
    EXPECT_EQ(data_index_entry_at(i + 1)->priority, 2); // a.saf is archive 2, b.saf 3
    i = data_index_find("shared.txt");
    EXPECT_EQ(data_index_entry_at(i + 1)->priority, 3);
    // Existence needs the whole name: "pic.txt.g" is not taken as a prefix of "pic.txt.gz".
    EXPECT_TRUE(data_index_exists("pic.txt.gz"));
    EXPECT_FALSE(data_index_exists("pic.txt.g"));

    char buf[256];
    // The description reads "name -> path of the file holding it".
    ASSERT_EQ(data_index_describe(data_index_find("only_b.txt"), buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), "only_b.txt -> " + game + "b.saf");
    // With a buffer of 8, seven characters fit before the terminator.
    ASSERT_EQ(data_index_describe(data_index_find("only_b.txt"), buf, 8), 1);
    EXPECT_STREQ(buf, "only_b.");
    // Indices below 0 or at the count give 0.
    EXPECT_EQ(data_index_describe(-1, buf, sizeof buf), 0);
    EXPECT_EQ(data_index_describe(data_index_count(), buf, sizeof buf), 0);

    // The file list: distinct names in index order.
    std::vector<std::string> names;
    // The list is terminated by a null pointer. It names each file once, in sorted order, and it
    // includes the archive files themselves because they are loose files in the game root.
    for (int k = 0; list[k]; k++)
        names.push_back(list[k]);
    std::vector<std::string> want = {"a.saf",      "b.saf",      "only_b.txt",         "pic.txt",
                                     "pic.txt.gz", "shared.txt", "tracks/a/terrain.hf"};
    EXPECT_EQ(names, want);
}

// The home file, priority 0, lends its spelling. README.txt in the game root and the archive
// member readme.txt collapse onto that one name.
TEST_F(DataIndex, FileListKeepsTheLowestPrioritySpelling) {
    data_test_write(home + "Readme.TXT", "home");
    data_test_write(game + "README.txt", "game");
    data_test_write(game + "z.saf", data_test_archive({{"readme.txt", "member"}}));
    const char *const *list = data_index_build();
    int n = 0;
    for (; list[n]; n++) {
    }
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(list[0], "Readme.TXT");
    EXPECT_STREQ(list[1], "z.saf");
    // A lookup in any case finds the home copy first.
    EXPECT_EQ(data_index_entry_at(data_index_find("README.TXT"))->priority, 0);
}

TEST_F(DataIndex, MembersAreWindowsIntoTheArchive) {
    std::string gz = data_test_gzip(std::string(5000, 'g'));
    std::string scram = data_test_scrambled("scrambled member");
    data_test_write(game + "m.saf", data_test_archive({{"one", "first"},
                                                       {"two.gz", gz},
                                                       {"three.scram", scram},
                                                       {"a//b///c", "twelve bytes"},
                                                       {"empty", ""}}));
    // Inside the archive, the gzip member is inflated, the scrambled member is unscrambled, and
    // "a//b///c" is stored under the name "a/b/c".
    data_index_build();
    EXPECT_EQ(read_name("@one"), "first");
    EXPECT_EQ(read_name("@two"), std::string(5000, 'g'));
    EXPECT_EQ(read_name("@three"), "scrambled member");
    EXPECT_EQ(read_name("@a/b/c"), "twelve bytes");
    EXPECT_EQ(read_name("@empty"), "");
    // The index keeps only the normalised form of the name.
    EXPECT_FALSE(data_index_exists("a//b///c"));

    data_file *f = data_open("@one", "rb");
    ASSERT_NE(f, nullptr);
    // A seek inside a member counts from the member's first byte: offset 2 in "first" leaves
    // "rst".
    EXPECT_EQ(data_seek(f, 2), 1);
    EXPECT_EQ(data_test_drain(f), "rst");
    EXPECT_EQ(data_seek(f, 5), 0); // at the limit
    data_close(f);
}

// A member that cannot be found in its archive is refused with those whose places depend on it,
// and the others stay; only a header that never ends loses the whole archive.
TEST_F(DataIndex, BadArchiveMembersAreRefusedAndTheGoodOnesKept) {
    // A length far beyond what 32 bits can hold.
    std::string big = "99999999999999999999 huge\n-\nx";
    struct archive_case {
        const char *file;
        std::string bytes;
        // Whether member "a" of this archive must survive the build.
        bool keeps_a;
    };
    // Apart from overflow, every case marked false has a header that is taken as never ending: no
    // "-" line, a "-" line followed by "\r", a line of 1100 digits, or a NUL inside the header. In
    // wrap, b's and c's lengths near the 32-bit limit would overflow the running offset, so both
    // go while a stays.
    std::vector<archive_case> cases = {
        {"noend.saf", "3 a\n3 b\nabcdef", false},
        {"negative.saf", "3 a\n-5 b\n-\nabcdefgh", true},
        {"overflow.saf", "3 a\n" + big, false}, // a's three bytes are not there either
        {"wrap.saf", "3 a\n2147483647 b\n2147483647 c\n-\nabc", true},
        {"pastend.saf", "3 a\n100 b\n-\nabcdef", true},
        {"nonumber.saf", "3 a\nb\n-\nabc", true},
        {"noname.saf", "3 a\n3\n-\nabcdef", true},
        {"crlf.saf", "3 a\n-\r\nabc", false},
        {"unterminated.saf", "3 a\n" + std::string(1100, '7') + " b\n-\nabc", false},
        {"nul.saf", std::string("3 a\n3 b\0c\n-\nabcdef", 19), false},
    };
    for (auto &c : cases)
        data_test_write(game + c.file, c.bytes);
    data_test_write(game + "good.saf", "3 ok\n-\nyes");
    std::string log_path = data_test_mkdtemp() + "/log.txt";
    // The log is reset around the build so that the build's messages, and only those, go to this
    // file; after the second reset the file is no longer the log.
    setenv("QUVA_LOGFILE", log_path.c_str(), 1);
    platform_log_reset();
    data_index_build();
    platform_log_reset();
    unsetenv("QUVA_LOGFILE");
    std::set<std::string> kept;
    for (int i = 0; i < data_index_count(); i++) {
        const file_index_entry *e = data_index_entry_at(i);
        if (e->priority < 2) continue;
        std::string archive = std::filesystem::path(e->path).filename();
        kept.insert(archive + ":" + e->name);
        // Each surviving "a" is read through a window of its own length, so a request for 7 bytes
        // gives the 3 bytes "abc".
        if (!strcmp(e->name, "a")) {
            FILE *fp = fopen(e->path, "rb");
            ASSERT_NE(fp, nullptr);
            fseek(fp, e->offset, SEEK_SET);
            data_file *f = data_open_stream(fp, e->offset, e->length, 0, 0);
            ASSERT_NE(f, nullptr);
            char got[8] = {};
            EXPECT_EQ(data_read(f, got, 7), 3) << archive;
            EXPECT_STREQ(got, "abc") << archive;
            data_close(f);
        }
    }
    std::set<std::string> want = {"good.saf:ok"};
    for (auto &c : cases)
        if (c.keeps_a) want.insert(std::string(c.file) + ":a");
    EXPECT_EQ(kept, want);
    EXPECT_EQ(read_name("@ok"), "yes");
    // The log names each refused member and why.
    std::string log = data_test_read(log_path);
    remove(log_path.c_str());
    // Members are counted from 1, so "-5 b" is member 2.
    EXPECT_NE(log.find("negative.saf: member 2 (\"-5 b\") refused: its length does not read"),
              std::string::npos)
        << log;
    // The header "3 a\n100 b\n-\n" is 12 bytes, so a sits at 12 to 15 and b starts at 15. The file
    // is 18 bytes, and 15 + 100 runs past its end.
    EXPECT_NE(log.find("pastend.saf: member \"b\" refused: 100 bytes at 15 run past the end"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("noend.saf: the header does not end"), std::string::npos) << log;
}

TEST_F(DataIndex, ArchiveReaderReportsOffsets) {
    std::string bytes = data_test_archive({{"x", "12345"}, {"y", "67"}});
    FILE *fp = fmemopen(bytes.data(), bytes.size(), "rb");
    struct seen {
        std::vector<std::string> names;
        std::vector<int> offsets, lengths;
    } got;
    auto cb = [](void *ctx, const char *name, int32_t offset, int32_t length) {
        seen *s = (seen *)ctx;
        s->names.push_back(name);
        s->offsets.push_back(offset);
        s->lengths.push_back(length);
    };
    EXPECT_EQ(data_archive_read(fp, (int64_t)bytes.size(), cb, &got), 2);
    fclose(fp);
    EXPECT_EQ(got.names, (std::vector<std::string>{"x", "y"}));
    // The header "5 x\n2 y\n-\n" is 10 bytes, so x starts at 10 and y at 15.
    int header = (int)strlen("5 x\n2 y\n-\n");
    EXPECT_EQ(got.offsets, (std::vector<int>{header, header + 5}));
    EXPECT_EQ(got.lengths, (std::vector<int>{5, 2}));
    // The same header with a file one byte short: the last member's bytes are not all there, so
    // it alone is refused.
    fp = fmemopen(bytes.data(), bytes.size(), "rb");
    seen first;
    // With a size of 16, y would need bytes 15 to 17, so only x is reported and the count is 1.
    EXPECT_EQ(data_archive_read(fp, (int64_t)bytes.size() - 1, cb, &first), 1);
    fclose(fp);
    EXPECT_EQ(first.names, (std::vector<std::string>{"x"}));
}

TEST_F(DataIndex, SymbolicLinkLoopsAreNotFollowed) {
    data_test_write(game + "dir/file.txt", "real");
    ASSERT_EQ(symlink(game.c_str(), (game + "dir/loop").c_str()), 0);
    ASSERT_EQ(symlink((game + "dir/file.txt").c_str(), (game + "alias.txt").c_str()), 0);
    ASSERT_EQ(symlink((game + "nowhere").c_str(), (game + "dangling").c_str()), 0);
    data_index_build();
    // The game root holds dir/file.txt and alias.txt. The link back to the game root is not
    // walked, and the dangling link is left out.
    EXPECT_EQ(data_index_count(), 2);
    EXPECT_TRUE(data_index_exists("dir/file.txt"));
    EXPECT_TRUE(data_index_exists("alias.txt")); // a link to a file is a file
    EXPECT_FALSE(data_index_exists("dir/loop/dir/file.txt"));
}

TEST_F(DataIndex, PumpIsCalledPerDirectoryAndArchive) {
    static int calls;
    calls = 0;
    file_index_set_pump([] { calls++; });
    // "-\n" is an archive header with no members. It still counts as an archive that is read.
    data_test_write(game + "sub/a.saf", "-\n");
    data_index_build();
    file_index_set_pump(nullptr);
    // Home does not exist; game and game/sub are walked; one archive is read.
    EXPECT_EQ(calls, 3);
}

// ---- gzip ----------------------------------------------------------------------------------

class DataGzip : public DataRoots {};

TEST_F(DataGzip, HeaderFieldsAreSkipped) {
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "line " + std::to_string(i) + "\n";
    // These are the gzip header flag bits: 1 text, 2 header CRC, 4 extra field, 8 name, 16
    // comment. The last value combines all of them but text.
    for (int flags : {0, 1, 2, 4, 8, 16, 4 | 8 | 16 | 2}) {
        std::string gz = data_test_gzip(text, flags, "EXTRA-FIELD", "name.txt", "a comment");
        data_file *f = data_test_handle(gz, 1);
        ASSERT_NE(f, nullptr) << flags;
        EXPECT_EQ(data_test_drain(f), text) << flags;
        // The position counts inflated bytes, so after a full read it equals the text's length.
        EXPECT_EQ(f->position, text.size());
        data_close(f);
    }
    std::string good = data_test_gzip("x", 8, "", "n", "");
    // The 10-byte fixed header plus the name "n" and its terminator come to 12.
    EXPECT_EQ(data_gzip_header((const uint8_t *)good.data(), good.size()), 12u);
}

TEST_F(DataGzip, BadHeadersFailTheOpen) {
    std::string good = data_test_gzip("hello", 4 | 8, "xx", "name");
    std::vector<std::string> bad;
    std::string s = good;
    // Each corruption below must make the open fail. The first breaks the magic bytes.
    s[0] = 30;
    bad.push_back(s);
    s = good;
    s[2] = 7; // not deflate
    bad.push_back(s);
    s = good;
    s[3] = 32; // reserved flag
    bad.push_back(s);
    // Nine bytes fall short of the 10-byte fixed header.
    bad.push_back(good.substr(0, 9));  // short fixed part
    // Thirteen bytes stop after the extra field's 2-byte length and partway through its "xx".
    bad.push_back(good.substr(0, 13)); // inside the extra field
    bad.push_back(data_test_gzip("x", 8, "", "unterminated").substr(0, 14)); // name never ends
    s = good;
    s[10] = (char)0xff; // extra length runs past the data
    s[11] = (char)0xff;
    bad.push_back(s);
    bad.push_back("");
    for (auto &b : bad) {
        data_file *f = data_test_handle(b, 1);
        EXPECT_EQ(f, nullptr);
        // data_close must accept the null handle that each failed open returns.
        data_close(f);
    }
}

TEST_F(DataGzip, FilesWrittenByGzipReadBackExactly) {
    std::string data;
    uint32_t x = 12345;
    for (int i = 0; i < 300000; i++) {
        // A fixed linear congruential sequence gives the same bytes on every run. Two bytes in
        // three are letters, the rest raw high bits, giving the inflater both compressible and
        // random input.
        x = x * 1103515245u + 12345u;
        data += (char)((i % 3) ? 'a' + (x >> 27) : (x >> 24));
    }
    std::string path = game + "big.bin";
    data_test_write(path, data);
    // gzip -n stores no name or time and replaces big.bin with big.bin.gz. The read below must
    // therefore go through the .gz variant.
    ASSERT_EQ(system(("gzip -n -9 " + path).c_str()), 0);
    ASSERT_TRUE(data_test_exists(path + ".gz"));
    EXPECT_EQ(read_name("@big.bin"), data);

    // Named and unnamed: gzip without -n stores the name and time.
    data_test_write(game + "named.txt", "named contents\n");
    // Without -n, the header carries the original name and time, so the header-skipping path is
    // exercised on a real file.
    ASSERT_EQ(system(("gzip " + game + "named.txt").c_str()), 0);
    EXPECT_EQ(read_name("@named.txt"), "named contents\n");
}

TEST_F(DataGzip, TruncatedOrCorruptStreamsEnd) {
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += "row " + std::to_string(i * 31) + "\n";
    std::string gz = data_test_gzip(text);
    // The cuts are half the stream, the stream less 60 bytes, and 11 bytes, which is just past the
    // fixed header.
    for (size_t cut : {gz.size() / 2, gz.size() - 60, (size_t)11}) {
        data_file *f = data_test_handle(gz.substr(0, cut), 1);
        ASSERT_NE(f, nullptr);
        std::string got = data_test_drain(f);
        EXPECT_LT(got.size(), text.size());
        // Whatever is read must be a prefix of the text: a damaged stream may end early, but it
        // must not add bytes.
        EXPECT_EQ(text.compare(0, got.size(), got), 0); // a prefix, never garbage
        EXPECT_EQ(data_getc(f), -1);
        data_close(f);
    }
    // Block type 3 does not exist: nothing comes out.
    std::string junk = gz.substr(0, 10) + std::string("\xff\xff\xff\xff", 4);
    data_file *f = data_test_handle(junk, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(data_test_drain(f), "");
    data_close(f);
    // The trailer and anything after the stream are not data.
    f = data_test_handle(gz + "trailing junk", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(data_test_drain(f), text);
    data_close(f);
}

// ---- backups, renaming, whole files --------------------------------------------------------

class DataWrite : public DataRoots {};

TEST_F(DataWrite, BackupModeKeepsNumberedCopies) {
    data_file *f = data_open("@results.txt", "~wb");
    // The "~" before "wb" asks for a backup. With no earlier file there is nothing to copy, so no
    // .~1~ appears.
    ASSERT_NE(f, nullptr); // nothing to keep yet
    data_puts(f, "one");
    data_close(f);
    EXPECT_FALSE(data_test_exists(home + "results.txt.~1~"));
    for (const char *text : {"two", "three"}) {
        f = data_open("@results.txt", "~wb");
        ASSERT_NE(f, nullptr);
        data_puts(f, text);
        data_close(f);
    }
    // Each open in backup mode copies the current file to the lowest free number: "one" goes to
    // .~1~ and "two" to .~2~, while the file itself holds the last text.
    EXPECT_EQ(data_test_read(home + "results.txt"), "three");
    EXPECT_EQ(data_test_read(home + "results.txt.~1~"), "one");
    EXPECT_EQ(data_test_read(home + "results.txt.~2~"), "two");
    // A big file is copied in several blocks.
    std::string big(200000, 'b');
    // The one differing byte, well past the first block, shows that the later blocks are copied
    // into place.
    big[150000] = 'c';
    data_test_write(home + "big", big);
    f = data_open("@big", "~wb");
    ASSERT_NE(f, nullptr);
    // The backup is made when the file is opened, so closing without writing still leaves big.~1~
    // holding the old contents.
    data_close(f);
    EXPECT_EQ(data_test_read(home + "big.~1~"), big);
}

TEST_F(DataWrite, BackupFailsWhenEveryNameIsTaken) {
    data_test_write(home + "s", "old");
    // Every backup number from 1 to 9999 is taken here. The open must refuse without touching the
    // original.
    for (int n = 1; n <= 9999; n++) {
        FILE *fp = fopen((home + "s.~" + std::to_string(n) + "~").c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        fclose(fp);
    }
    EXPECT_EQ(data_open("@s", "~wb"), nullptr);
    EXPECT_EQ(data_test_read(home + "s"), "old");

    // With a path this long, the open in backup mode is refused too.
    std::string long_path = home + std::string(990, 'p');
    EXPECT_EQ(data_open(long_path.c_str(), "~wb"), nullptr);
}

TEST_F(DataWrite, RenameReplacesAndAFailedRenameKeepsTheTarget) {
    data_test_write(home + "a", "new");
    data_test_write(home + "b", "old");
    // The rename replaces an existing target, and the source name disappears.
    EXPECT_EQ(data_rename("@a", "@b"), 1);
    EXPECT_EQ(data_test_read(home + "b"), "new");
    EXPECT_FALSE(data_test_exists(home + "a"));
    // With the source gone, the rename fails and the target keeps its contents.
    EXPECT_EQ(data_rename("@a", "@b"), 0); // source gone
    EXPECT_EQ(data_test_read(home + "b"), "new");
    // A plain path is accepted as the target as well as an "@" name.
    EXPECT_EQ(data_rename("@b", (home + "c").c_str()), 1);
    EXPECT_EQ(data_test_read(home + "c"), "new");
}

TEST_F(DataWrite, FileToStringLimit) {
    std::string almost(DATA_STRING_MAX - 1, 'q');
    almost[0] = 'A';
    almost.back() = 'Z';
    data_test_write(game + "almost", almost);
    int len = -1;
    // A file of DATA_STRING_MAX - 1 bytes is accepted. The result is terminated just after the
    // last byte, and len gives its length.
    char *s = data_file_to_string("@almost", &len);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(len, DATA_STRING_MAX - 1);
    EXPECT_EQ(s[0], 'A');
    EXPECT_EQ(s[DATA_STRING_MAX - 2], 'Z');
    EXPECT_EQ(s[DATA_STRING_MAX - 1], 0);
    zv_free(s);

    almost += "!";
    data_test_write(game + "exact", almost);
    // One byte more, DATA_STRING_MAX bytes, is refused. Without the length argument, a missing
    // file gives null too.
    EXPECT_EQ(data_file_to_string("@exact"), nullptr);
    EXPECT_EQ(data_file_to_string("@nothing"), nullptr);

    data_test_write(game + "small.gz", data_test_gzip("tiny"));
    // The name without ".gz" finds the compressed file, and len counts the inflated bytes: 4.
    s = data_file_to_string("@small", &len);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "tiny");
    EXPECT_EQ(len, 4);
    zv_free(s);
}

} // namespace
