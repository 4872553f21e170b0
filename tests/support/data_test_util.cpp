/*
 * Helpers for the data tests, built on POSIX calls and zlib. Tests build input bytes as archives,
 * gzip streams or scrambled copies, then either write them under a root with data_test_write or
 * wrap them in a handle with data_test_handle and pull them back out through data_read with
 * data_test_drain. DataRoots saves HOME, XDG_DATA_HOME and ZV_HOME, points the last two into a
 * fresh temporary tree, and puts all three back on teardown.
 */
#include "support/data_test_util.h"

#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

// When mkdtemp fails the failure is recorded, and a path that does not exist is returned so the
// string is never built from a null pointer.
std::string data_test_mkdtemp(void) {
    char tmpl[] = "/tmp/zvdata.XXXXXX";
    char *dir = mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    return dir ? dir : "/nonexistent";
}

// lstat is used so a symbolic link is unlinked itself and not followed into its target. A path
// that is already missing returns quietly.
void data_test_rmtree(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        DIR *d = opendir(path.c_str());
        if (d) {
            // Names are gathered and the directory is closed before recursing, so no entry is
            // removed while readdir is still walking it.
            std::vector<std::string> names;
            while (struct dirent *e = readdir(d))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
            closedir(d);
            for (auto &n : names)
                data_test_rmtree(path + "/" + n);
        }
        // Runs after the children are gone; if any of them could not be removed, rmdir fails and
        // the folder stays.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// An ASSERT here returns from this helper only; the test goes on with the failure recorded.
void data_test_write(const std::string &path, const std::string &bytes) {
    data_make_dirs(path.c_str());
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
    fclose(fp);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string data_test_read(const std::string &path) {
    std::string out;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        out.append(buf, n);
    fclose(fp);
    return out;
}

bool data_test_exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Gives nullptr if tmpfile fails. The bytes are rewound so the stream reads from offset 0 with no
// length limit.
data_file *data_test_handle(const std::string &bytes, int gzip, int scrambled) {
    FILE *fp = tmpfile();
    if (!fp) return nullptr;
    fwrite(bytes.data(), 1, bytes.size(), fp);
    rewind(fp);
    return data_open_stream(fp, 0, DATA_FILE_NO_LIMIT, gzip, scrambled);
}

// Stops at the first return of 0 or less, so a read error ends the drain with whatever had been
// read.
std::string data_test_drain(data_file *f) {
    std::string out;
    char buf[777]; // odd size: reads straddle the inflater's blocks
    int n;
    while ((n = data_read(f, buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    return out;
}

// Writes one "<size> <name>" line per member, then "-", then the bodies back to back in the same
// order; for example, {("a", "xy")} gives "2 a\n-\nxy".
std::string data_test_archive(const std::vector<std::pair<std::string, std::string>> &members) {
    std::string header, body;
    for (auto &m : members) {
        header += std::to_string(m.second.size()) + " " + m.first + "\n";
        body += m.second;
    }
    return header + "-\n" + body;
}

// Builds a 10-byte header (magic 31 139, method 8, the flags, four zero time bytes, 0, OS 3). Then
// come the optional fields for FEXTRA (4), FNAME (8), FCOMMENT (16) and FHCRC (2), then a raw
// deflate body, then the trailer.
std::string data_test_gzip(const std::string &data, int flags, const std::string &extra,
                           const std::string &name, const std::string &comment) {
    std::string out = {31, (char)139, 8, (char)flags, 0, 0, 0, 0, 0, 3};
    if (flags & 4) {
        // The extra length is two bytes, low byte first.
        out += (char)(extra.size() & 255);
        out += (char)(extra.size() >> 8);
        out += extra;
    }
    if (flags & 8) out += name + std::string(1, '\0');
    if (flags & 16) out += comment + std::string(1, '\0');
    if (flags & 2) {
        // The header check is the low 16 bits of the CRC-32 over every header byte written so far.
        uint32_t crc = (uint32_t)crc32(0, (const Bytef *)out.data(), (uInt)out.size());
        out += (char)(crc & 255);
        out += (char)((crc >> 8) & 255);
    }
    z_stream z = {};
    // Window bits of -15 give raw deflate with no zlib wrapper, since gzip supplies its own
    // framing.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound makes the buffer large enough for one Z_FINISH call; the resize trims it to the
    // bytes actually produced.
    std::string body(deflateBound(&z, data.size()), '\0');
    z.next_in = (Bytef *)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef *)body.data();
    z.avail_out = (uInt)body.size();
    deflate(&z, Z_FINISH);
    body.resize(body.size() - z.avail_out);
    deflateEnd(&z);
    out += body;
    // The trailer is the CRC-32 of the uncompressed data, then its length, each four bytes low
    // first.
    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)data.data(), (uInt)data.size());
    uint32_t size = (uint32_t)data.size();
    for (int i = 0; i < 4; i++)
        out += (char)((crc >> (8 * i)) & 255);
    for (int i = 0; i < 4; i++)
        out += (char)((size >> (8 * i)) & 255);
    return out;
}

std::string data_test_scrambled(const std::string &plain) {
    std::string s = plain;
    data_scramble(s.data(), s.size(), 0);
    return s;
}

// These three variables are saved and restored; SetUp sets only the last two.
static const char *const data_test_env[3] = {"HOME", "XDG_DATA_HOME", "ZV_HOME"};

// The index is freed first so nothing indexed by an earlier case survives. Presence is kept apart
// from value so an unset variable is unset again afterwards, rather than set to an empty string.
void DataRoots::SetUp() {
    data_index_free();
    for (int i = 0; i < 3; i++) {
        const char *v = getenv(data_test_env[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    tmp = data_test_mkdtemp();
    setenv("XDG_DATA_HOME", (tmp + "/home").c_str(), 1);
    setenv("ZV_HOME", (tmp + "/game").c_str(), 1);
    // The home root sits at Zelvo/ under XDG_DATA_HOME and is left for the code to create, while
    // the game root is made here.
    home = tmp + "/home/Zelvo/";
    game = tmp + "/game/";
    mkdir(game.c_str(), 0777);
}

void DataRoots::TearDown() {
    for (int i = 0; i < 3; i++) {
        if (had[i])
            setenv(data_test_env[i], saved[i].c_str(), 1);
        else
            unsetenv(data_test_env[i]);
    }
    data_index_free();
    data_test_rmtree(tmp);
}
