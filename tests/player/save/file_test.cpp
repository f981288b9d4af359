// Writing a save file: it is replaced whole or not at all, keeps its permissions and its
// links, and a write that fails half way leaves the earlier file as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/save/save.h"

namespace {

class SaveFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quelta-save-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    static std::string contents(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir_.c_str());
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
        ::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    static mode_t modeOf(const std::string& p) {
        struct stat sb {};
        ::stat(p.c_str(), &sb);
        return sb.st_mode & 07777;
    }

    std::string dir_;
    mode_t oldMask_ = 0;
};

TEST_F(SaveFile, NewAndReplacedFiles) {
    std::string p = path("game.save");
    ASSERT_TRUE(saveWriteFile(p, "{\"a\":1}"));
    EXPECT_EQ(contents(p), "{\"a\":1}");
    EXPECT_EQ(modeOf(p), 0644u);
    ::chmod(p.c_str(), 0600);
    ASSERT_TRUE(saveWriteFile(p, "{}"));
    EXPECT_EQ(contents(p), "{}");
    EXPECT_EQ(modeOf(p), 0600u);  // a replaced file keeps its permissions
    EXPECT_EQ(entries(), std::vector<std::string>{"game.save"});
}

TEST_F(SaveFile, LinksKeepPointingAtTheirFiles) {
    std::string target = path("real.save"), link = path("link.save"), dangling = path("later.save");
    put(target, "old");
    ASSERT_EQ(::symlink("real.save", link.c_str()), 0);
    ASSERT_EQ(::symlink("new.save", dangling.c_str()), 0);
    ASSERT_TRUE(saveWriteFile(link, "new"));
    ASSERT_TRUE(saveWriteFile(dangling, "made"));
    struct stat sb {};
    ASSERT_EQ(::lstat(link.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(contents(path("new.save")), "made");
    EXPECT_EQ(entries(), (std::vector<std::string>{"later.save", "link.save", "new.save", "real.save"}));
}

TEST_F(SaveFile, AWriteThatFailsHalfWayLeavesTheEarlierFile) {
    std::string p = path("game.save");
    put(p, "earlier save");
    std::string big(1 << 16, 'x');
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit makes the write stop part way, as a full disk would.
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        ::_exit(saveWriteFile(p, big) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as written";
    EXPECT_EQ(contents(p), "earlier save");
    EXPECT_EQ(entries(), std::vector<std::string>{"game.save"});  // no temporary file left behind
}

TEST_F(SaveFile, WhatCannotBeWritten) {
    EXPECT_FALSE(saveWriteFile(dir_, "{}"));  // a directory
    EXPECT_FALSE(saveWriteFile(path("no/such/dir.save"), "{}"));
    EXPECT_FALSE(saveWriteFile("", "{}"));
    // A pipe nobody reads is refused at once rather than waited on.
    std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(saveWriteFile(fifo, "{}"));
    // A device is written where it is.
    EXPECT_TRUE(saveWriteFile("/dev/null", "{}"));
    EXPECT_EQ(entries(), std::vector<std::string>{"pipe"});
}

}  // namespace
