#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "platform/instance_lock.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/wait_for.hpp"
#include "platform/web.hpp"
#include "support/test_files.hpp"

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvironmentOverride {
public:
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    ~EnvironmentOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DataFolder, ChoosesTheFirstUsableBase) {
    struct Case {
        const char* name;
        const char* localAppData;
        const char* xdgDataHome;
        const char* home;
        fs::path expected;
    };
    const Case cases[] = {
        {"LOCALAPPDATA wins", "/data/local", "/data/xdg", "/home/p", "/data/local/DayZ"},
        {"empty LOCALAPPDATA", "", "/data/xdg", "/home/p", "/data/xdg/DayZ"},
        {"XDG_DATA_HOME", nullptr, "/data/xdg", "/home/p", "/data/xdg/DayZ"},
        {"relative XDG_DATA_HOME is ignored", nullptr, "relative", "/home/p",
         "/home/p/.local/share/DayZ"},
        {"home", nullptr, nullptr, "/home/p", "/home/p/.local/share/DayZ"},
    };
    for (const Case& c : cases) {
        EnvironmentOverride environment;
        environment.set("LOCALAPPDATA", c.localAppData);
        environment.set("XDG_DATA_HOME", c.xdgDataHome);
        environment.set("HOME", c.home);
        EXPECT_EQ(dataFolder(), c.expected) << "case " << c.name;
    }
}

std::string uniqueLockName() {
    std::random_device random;
    return "Launcher{test-" + std::to_string(random()) + "}";
}

TEST(InstanceLock, OneHolderAtATime) {
    TemporaryFolder folder;
    const std::string name = uniqueLockName();
    {
        std::optional<InstanceLock> first = InstanceLock::acquireIn(folder.path(), name);
        ASSERT_TRUE(first.has_value()) << InstanceLock::failureText();
        EXPECT_EQ(first->path(), folder / name);
        EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), name).has_value());
        EXPECT_EQ(InstanceLock::failureText(), "held by another process");
        EXPECT_TRUE(InstanceLock::acquireIn(folder.path(), name + "-other").has_value())
            << "another name is another lock";

        InstanceLock moved = std::move(*first);
        first.reset();
        EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), name).has_value())
            << "a moved lock is still held";
    }
    EXPECT_TRUE(InstanceLock::acquireIn(folder.path(), name).has_value())
        << "released when the holder is gone: " << InstanceLock::failureText();
}

TEST(InstanceLock, UnusableLockFileFails) {
    TemporaryFolder folder;
    fs::create_directory(folder / "a folder");
    fs::create_directory(folder / "target");
    fs::create_symlink(folder / "target/lock", folder / "planted link");
    for (const char* name : {"a folder", "planted link"}) {
        EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), name).has_value()) << name;
        EXPECT_NE(InstanceLock::failureText().find("cannot open"), std::string::npos)
            << name << ": " << InstanceLock::failureText();
    }
    EXPECT_FALSE(fs::exists(folder / "target/lock")) << "the link must not be followed";
}

TEST(InstanceLock, ReleasedWhenTheHolderDiesAndNeverInherited) {
    TemporaryFolder folder;
    const std::string name = uniqueLockName();
    const std::string holderName = "lock-holder-" + std::to_string(std::random_device()());
    fs::copy_file(PROCESS_HELPER, folder / holderName);

    // A child started while we hold the lock must not keep it after we let go.
    {
        auto lock = InstanceLock::acquireIn(folder.path(), name);
        ASSERT_TRUE(lock.has_value());
        ASSERT_TRUE(runProgram(folder / holderName, {"sleep", "60"}));
    }
    EXPECT_TRUE(InstanceLock::acquireIn(folder.path(), name).has_value())
        << "a started program inherited the lock";
    killProcessesByName(holderName);

    // A holder that is killed releases the lock with its death.
    const fs::path ready = folder / "ready";
    ASSERT_TRUE(runProgram(folder / holderName,
                           {"hold-lock", folder.path().native(), name, ready.native()}));
    ASSERT_EQ(waitForReport(ready), "locked\n");
    EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), name).has_value());
    EXPECT_TRUE(killProcessesByName(holderName));
    EXPECT_TRUE(waitFor([&] { return InstanceLock::acquireIn(folder.path(), name).has_value(); }))
        << "the lock outlived its holder";
}

TEST(OpenWebAddress, OnlyWebAddressesReachTheOpener) {
    struct Case {
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        {"https://discord.gg/kestrelmor", true},
        {"http://kestrelmor.example.org/forum?a=1&b=2", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"http://example.org/a b'c\"$(x)", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"", false},
        {"http:/missing-slash", false},
        {" https://leading.blank", false},
        {"https://example.org/\nsecond line", false},
        {"https://example.org/\x7F", false},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const fs::path opener = folder / "opener.sh";
        writeScript(opener,
                    "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/tmp\" && "
                    "echo >> \"$(dirname \"$0\")/tmp\" && "
                    "mv \"$(dirname \"$0\")/tmp\" \"$(dirname \"$0\")/report\"\n");
        EXPECT_EQ(isOpenableWebAddress(c.url), c.opened) << "'" << c.url << "'";
        EXPECT_EQ(openWebAddress(c.url, opener), c.opened) << "'" << c.url << "'";
        if (c.opened) {
            EXPECT_EQ(waitForReport(folder / "report"), c.url + std::string(1, '\0') + "\n")
                << "the address must arrive as one unchanged argument";
        } else {
            EXPECT_FALSE(fs::exists(folder / "report")) << "'" << c.url << "' was opened";
        }
    }
}

TEST(OpenWebAddress, MissingOpenerFails) {
    TemporaryFolder folder;
    EXPECT_FALSE(openWebAddress("https://example.org", folder / "no-opener"));
}

}  // namespace
