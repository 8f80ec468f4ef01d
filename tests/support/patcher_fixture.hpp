#pragma once
// What a whole-run test needs: a fresh temporary folder with a game folder in
// it, an update server publishing a game tree, a Patcher environment with
// short waits, and a run helper that answers reports and records them.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "patcher/digest/file_digest.hpp"
#include "patcher/patcher.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "patcher/update_report.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"

using namespace std::chrono_literals;

// Statuses print as their numbers in failure messages.
inline void PrintTo(UpdateStatus status, std::ostream* out) {
    *out << static_cast<int>(status);
}

inline std::string md5Hex(const std::string& bytes) {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), value, &length, EVP_md5(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int index = 0; index < length; ++index) {
        text += digits[value[index] >> 4];
        text += digits[value[index] & 0x0F];
    }
    return text;
}

// Deterministic content of a given size, different per seed.
inline std::string contentOfSize(std::size_t size, unsigned seed = 1) {
    std::string content(size, '\0');
    std::minstd_rand generator(seed);
    for (char& byte : content) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return content;
}

struct GameFile {
    std::string listedPath;  // backslash separators, as in the checksum list
    std::string content;
};

// The checksum list of these files with the SHA-256 that a signed release
// lists beside each MD5.
inline std::string signedChecksumList(const std::vector<GameFile>& files) {
    std::string list;
    for (const GameFile& file : files) {
        ChecksumEntry entry;
        entry.path = file.listedPath;
        entry.size = file.content.size();
        entry.digest = md5Hex(file.content);
        entry.sha256 = sha256Hex(file.content);
        list += checksumListLine(entry);
    }
    return list;
}

inline std::string remotePathOf(const std::string& listedPath) {
    std::string path = "/dayz/DZKestrelmor/" + listedPath;
    for (char& character : path) {
        if (character == '\\') {
            character = '/';
        }
    }
    return path;
}

inline std::string checksumLine(const std::string& listedPath, const std::string& content) {
    return listedPath + "\t" + std::to_string(content.size()) + "\t" + md5Hex(content) + "\n";
}

// Publishes the files under the remote folder and their checksum list.
inline void publishGame(TestHttpServer& server, const std::vector<GameFile>& files) {
    std::string list;
    for (const GameFile& file : files) {
        server.setFile(remotePathOf(file.listedPath), file.content);
        list += checksumLine(file.listedPath, file.content);
    }
    server.setFile("/dayz/checksums.txt", list);
}

inline void publishPatchInfo(TestHttpServer& server, const std::string& launcherDigest,
                             const std::string& updateServers, std::size_t launcherSize = 0) {
    server.setFile("/dayz/latest.txt", "launcher_md5 = " + launcherDigest +
                                           "\nlauncher_size = " + std::to_string(launcherSize) +
                                           "\nupdate_servers = " + updateServers + "\n");
}

// A whole run's visible outcome.
struct RunRecord {
    UpdateStatus status;
    std::string message;
    std::vector<std::string> reports;
};

// Starts a run and answers every report from `answers` in order (false once
// they run out), recording each report's text; returns when the run is over.
inline RunRecord runToEnd(Patcher& patcher, bool fullCheck, std::vector<bool> answers = {}) {
    RunRecord record{};
    std::atomic<bool> over{false};
    startPatcher(patcher, fullCheck);
    std::thread player([&] {
        std::size_t answered = 0;
        while (!over.load()) {
            if (patcher.waitingForDecision.load(std::memory_order_acquire)) {
                record.reports.push_back(patcher.reportText.get());
                const bool choice = answered < answers.size() ? answers[answered] : false;
                ++answered;
                answerReport(patcher, choice);
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    patcher.worker.join();
    over = true;
    player.join();
    record.status = patcher.status.load();
    record.message = patcher.statusMessage.get();
    return record;
}

class PatcherTest : public ::testing::Test {
public:
    PatcherEnvironment environment() const {
        PatcherEnvironment environment;
        environment.patchInfoServers = {server.base()};
        environment.gameFolder = game;
        environment.transfer.stallLimit = 1s;
        environment.retryPause = 1ms;
        environment.reportPoll = 2ms;
        environment.endProcess = [] { ADD_FAILURE() << "the process was to end, unexpectedly"; };
        return environment;
    }

    // Patch info naming this test's server as the only update server, and no
    // launcher check.
    void SetUp() override {
        std::filesystem::create_directories(game);
        publishPatchInfo(server, "", server.base());
    }

    // Everything below the test's folder but outside the game folder, as
    // '/'-separated paths: what a run wrote where it must not (or the data
    // folder the test gave it).
    std::set<std::string> outsideGameFolder() const {
        namespace fs = std::filesystem;
        std::set<std::string> found;
        for (auto walk = fs::recursive_directory_iterator(temporary.path());
             walk != fs::recursive_directory_iterator(); ++walk) {
            if (walk->path() == game) {
                walk.disable_recursion_pending();
                continue;
            }
            found.insert(walk->path().lexically_relative(temporary.path()).generic_string());
        }
        return found;
    }

    TemporaryFolder temporary;
    const std::filesystem::path game = temporary.path() / "DayZ";
    TestHttpServer server;
};
