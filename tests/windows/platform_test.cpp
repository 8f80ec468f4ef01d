// The Windows backend of the platform layer, run as a Windows program.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_lock.hpp"
#include "platform/ipc_socket.hpp"
#include "platform/open_file.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/web.hpp"
#include "platform/windows_text.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A fresh folder for one test, removed afterwards.
class TestFolder {
public:
    // Draws two random numbers per try and loops until create_directory returns true, so a name
    // that already exists as a folder makes it draw again rather than share a folder with another
    // test.
    TestFolder() {
        std::random_device random;
        for (;;) {
            path_ = fs::temp_directory_path() /
                    ("windows-test-" + std::to_string(random()) + std::to_string(random()));
            if (fs::create_directory(path_)) {
                break;
            }
        }
    }
    // Copies are deleted because each copy's destructor would remove the same folder, leaving the
    // other pointing at nothing.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        // The error_code overload keeps the destructor from throwing, for example when a child
        // program still holds a file inside the folder.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The build names the helper by its path on the build machine, which Wine
// shows as drive Z:.
fs::path helperProgram() {
    // PROCESS_HELPER comes from the build. A path beginning with '/' gets the drive prefix, so
    // "/build/process_helper.exe" becomes "Z:/build/process_helper.exe"; an empty or already
    // drive-based path is left as it is.
    std::string path = PROCESS_HELPER;
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    return fs::path(path);
}

std::string readFile(const fs::path& path) {
    // Binary mode keeps CR LF pairs as written. A missing file leaves the stream failed, so the
    // result is an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Polls every 50 ms until the condition holds or the limit (20 s by default) passes. The last call
// after the loop gives one final check, so a condition that becomes true during the final sleep
// still counts.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

int processesNamed(const std::wstring& name) {
    // Returns -1 when no snapshot can be taken, which keeps that case apart from a true count of
    // 0.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    PROCESSENTRY32W entry{};
    // dwSize must be set before Process32FirstW, or the walk fails at once and the count stays 0.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        // Image names are compared case-insensitively, as the system treats them.
        if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

std::vector<std::wstring> splitByTheSystem(const std::wstring& commandLine) {
    int count = 0;
    // Splits with the same system call that the helper program uses on its own command line, so
    // the result shows what a started child would receive. The first element is the program.
    wchar_t** arguments = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> result(arguments, arguments + count);
    // Frees the single block that CommandLineToArgvW allocated for the array and its strings.
    LocalFree(arguments);
    return result;
}

}  // namespace

// Each argument goes through windowsCommandLine and back through CommandLineToArgvW and must come
// back unchanged. The list covers an empty argument, embedded quotes, backslashes before a closing
// or embedded quote, a UNC path, a tab, non-ASCII text, and a quote that tries to begin a second
// argument.
TEST(WindowsCommandLine, EveryArgumentArrivesWhole) {
    const std::wstring program = L"C:\\Program Files\\DayZ\\DayZ_x64.exe";
    const std::vector<std::wstring> arguments = {
        L"-connect=127.0.0.1",
        L"",
        L"two words",
        L"quote\"inside",
        L"\"fully quoted\"",
        L"trailing backslash\\",
        L"C:\\Games\\DayZ\\",
        L"\\\\server\\share",
        L"back\\\"slash before quote",
        L"tab\there",
        L"-name=\u0141ukasz \u0414\u043c\u0438\u0442\u0440\u0438\u0439",
        L"\" -mod=@evil",
    };
    const std::optional<std::wstring> line = windowsCommandLine(program, arguments);
    ASSERT_TRUE(line.has_value());
    const std::vector<std::wstring> split = splitByTheSystem(*line);
    // The size is checked with ASSERT first, so the loop below never indexes past the end of
    // split.
    ASSERT_EQ(split.size(), arguments.size() + 1) << "command line: " << utf8FromWide(*line);
    EXPECT_EQ(split[0], program);
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        EXPECT_EQ(split[index + 1], arguments[index])
            << "argument " << index << " came back as '" << utf8FromWide(split[index + 1])
            << "' from " << utf8FromWide(*line);
    }
}

TEST(WindowsCommandLine, RefusesWhatCannotBeSaidSafely) {
    EXPECT_FALSE(windowsCommandLine(L"C:\\a\"b.exe", {}).has_value()) << "quote in program";
    EXPECT_FALSE(windowsCommandLine(L"", {}).has_value()) << "empty program";
    // 40,000 characters exceed the 32,767-character limit that CreateProcessW places on a command
    // line.
    EXPECT_FALSE(windowsCommandLine(L"C:\\a.exe", {std::wstring(40'000, L'x')}).has_value())
        << "line over the system's limit";
    // The program is always quoted, and nothing follows it when there are no arguments.
    EXPECT_EQ(windowsCommandLine(L"Launcher.exe", {}).value_or(L"?"), L"\"Launcher.exe\"")
        << "no trailing blank without arguments";
}

TEST(WindowsText, Utf8AndUtf16) {
    struct Case {
        std::string narrow;
        std::wstring wide;
    };
    const Case cases[] = {
        {"plain", L"plain"},
        {"\xC5\x81ukasz", L"\u0141ukasz"},
        {"\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
         L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439"},
        {"\xF0\x9F\x8E\xAE", L"\U0001F3AE"},
        {"", L""},
    };
    // Each pair is checked in both directions. The four-byte sequence must become a two-unit
    // surrogate pair, and the empty string must map to the empty string.
    for (const Case& item : cases) {
        EXPECT_EQ(wideFromUtf8(item.narrow).value_or(L"<none>"), item.wide) << item.narrow;
        EXPECT_EQ(utf8FromWide(item.wide), item.narrow);
    }
    EXPECT_FALSE(wideFromUtf8("\xC3\x28").has_value()) << "invalid UTF-8 must be refused";
    // The explicit length keeps the NUL inside the string; a bare literal would end at it.
    // Refusing it avoids a silently shortened wide string.
    EXPECT_FALSE(wideFromUtf8(std::string("a\0b", 3)).has_value()) << "NUL must be refused";
}

// Narrow path names are UTF-8 in both directions, so a folder named after
// the player keeps its name through std::string and back.
TEST(WindowsText, NarrowPathNamesAreUtf8) {
    // Each name is made through the narrow std::filesystem path and then looked up with the wide
    // API under its expected UTF-16 form. Any other narrow conversion would produce a different
    // name, and GetFileAttributesW would report INVALID_FILE_ATTRIBUTES.
    TestFolder folder;
    struct Case {
        std::string narrow;
        std::wstring wide;
    };
    const Case cases[] = {
        {"\xC5\x81ukasz", L"\u0141ukasz"},
        {"\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
         L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", L"caf\u00e9 \u65e5\u672c"},
    };
    for (const Case& item : cases) {
        const fs::path path(item.narrow);
        EXPECT_EQ(path.native(), item.wide) << item.narrow;
        EXPECT_EQ(path.string(), item.narrow);
        const fs::path joined = folder.path() / item.narrow;
        fs::create_directory(joined);
        EXPECT_NE(GetFileAttributesW((folder.path().native() + L"\\" + item.wide).c_str()),
                  INVALID_FILE_ATTRIBUTES)
            << "folder made from the narrow name not found under its UTF-16 name";
    }
}

// A listed name that is not UTF-8 (written in a code page, or beyond U+FFFF)
// still names one file and never throws; the name read back from the folder
// leads to that same file, as the scan needs.
TEST(WindowsText, NamesThatAreNotUtf8StillNameOneFile) {
    // Each narrow name must convert without throwing and open as its own file. The names listed
    // back from the folder are turned into narrow strings and joined again, and each must still
    // lead to a regular file.
    TestFolder folder;
    const std::string names[] = {"caf\xE9.pbo", "caf\xE8.pbo", "half\xC3", "\xF0\x9F\x8E\xAE.pbo",
                                 "\xED\xA0\x80surrogate"};
    for (const std::string& name : names) {
        fs::path path;
        ASSERT_NO_THROW(path = folder.path() / name);
        std::FILE* file = openFile(path, "wb");
        ASSERT_NE(file, nullptr) << "cannot make a file for the name " << name;
        std::fputs(name.c_str(), file);
        std::fclose(file);
    }
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        ++files;
        const std::string readBack = entry.path().filename().string();
        EXPECT_TRUE(fs::is_regular_file(folder.path() / readBack))
            << "the name read back does not lead to the file: " << readBack;
    }
    // If two names mapped to the same file, the second "wb" open would just reopen it, and fewer
    // entries than names would be listed.
    EXPECT_EQ(files, std::size(names)) << "two names became one file";
}

TEST(WindowsFiles, OpenFileWithNonAsciiName) {
    TestFolder folder;
    const fs::path path =
        folder.path() / std::string("\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9.txt");
    // The file is written under a narrow UTF-8 name and read back under the equivalent wide name.
    // Opening a missing file for reading must give nullptr.
    std::FILE* file = openFile(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("nick", file);
    std::fclose(file);
    EXPECT_EQ(readFile(folder.path() / L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439.txt"), "nick");
    EXPECT_EQ(openFile(folder.path() / "missing.txt", "rb"), nullptr);
}

TEST(WindowsModule, PathOfTheRunningProgram) {
    // The expected file name is this test program's own, and executableFolder must equal that
    // path's parent.
    const fs::path path = executablePath();
    EXPECT_TRUE(path.is_absolute()) << path.string();
    EXPECT_EQ(path.filename().string(), "windows_platform_test.exe");
    EXPECT_EQ(executableFolder(), path.parent_path());
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(WindowsPaths, DataFolderBelowLocalAppData) {
    TestFolder folder;
    const fs::path local = folder.path() / L"\u0141ukasz";
    // dataFolder is the LOCALAPPDATA value with "DayZ" added. Once the variable is removed, it
    // must still produce an absolute folder ending in the same name.
    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", local.c_str()), 0);
    EXPECT_EQ(dataFolder(), local / "DayZ");
    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", L""), 0);
    const fs::path fallback = dataFolder();
    EXPECT_EQ(fallback.filename(), "DayZ");
    EXPECT_TRUE(fallback.is_absolute()) << fallback.string();
}

// The helper is copied under the game's file name into a folder whose name has a blank and
// non-ASCII text. Its first two arguments, the mode and the output file, are not echoed back, so
// the expected text starts at index 2. The helper's final "folder=" line checks that the third
// parameter of runProgram becomes the working folder.
TEST(WindowsProcess, StartsTheProgramWithExactArguments) {
    TestFolder folder;
    // A game folder with blanks and a player's name in it.
    const fs::path programFolder = folder.path() / L"Program Files" / L"\u0141ukasz";
    fs::create_directories(programFolder);
    const fs::path program = programFolder / "DayZ_x64.exe";
    fs::copy_file(helperProgram(), program);
    const fs::path output = folder.path() / "arguments.txt";
    const std::vector<std::string> arguments = {"args",
                                                output.string(),
                                                "-connect=127.0.0.1",
                                                "-port=2302",
                                                "-nologs",
                                                "-name=\xC5\x81ukasz \"the\" \\best\\",
                                                "",
                                                "-mod=@CF;@Dabs Framework"};
    ASSERT_TRUE(runProgram(program, arguments, programFolder));
    // runProgram returns once the child has started, not when it ends, so the test polls. The
    // helper writes a side file and renames it, so once the file exists it is complete.
    ASSERT_TRUE(waitFor([&] { return fs::exists(output); })) << "the program did not run";
    std::string expected;
    for (std::size_t index = 2; index < arguments.size(); ++index) {
        expected += arguments[index] + "\n";
    }
    expected += "folder=" + programFolder.string() + "\n";
    EXPECT_EQ(readFile(output), expected);
}

TEST(WindowsProcess, ProgramsThatCannotStart) {
    TestFolder folder;
    // runProgram must fail on a missing file, an empty path and a file that is not an executable
    // image. makeOwnerExecutable succeeds on an existing file and fails on a missing one.
    EXPECT_FALSE(runProgram(folder.path() / "missing.exe", {}));
    EXPECT_FALSE(runProgram({}, {}));
    std::ofstream(folder.path() / "not-a-program.exe") << "text";
    EXPECT_FALSE(runProgram(folder.path() / "not-a-program.exe", {}));
    EXPECT_TRUE(makeOwnerExecutable(helperProgram()));
    EXPECT_FALSE(makeOwnerExecutable(folder.path() / "missing.exe"));
}

TEST(WindowsProcess, EndsEveryProcessOfTheNameButNeverItself) {
    TestFolder folder;
    // The process id in the image name keeps concurrent test runs from counting or ending each
    // other's sleepers.
    const std::wstring name = L"sleeper-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    const fs::path program = folder.path() / name;
    fs::copy_file(helperProgram(), program);
    // Each sleeper waits 60,000 ms, far longer than the 20 s waitFor limit, so only
    // killProcessesByName can make the count drop to 0.
    ASSERT_TRUE(runProgram(program, {"sleep", "60000"}));
    ASSERT_TRUE(runProgram(program, {"sleep", "60000"}));
    ASSERT_TRUE(waitFor([&] { return processesNamed(name) == 2; }))
        << "sleepers seen: " << processesNamed(name);

    // Image names compare without regard to case.
    std::string upper = utf8FromWide(name);
    for (char& c : upper) {
        // The cast to unsigned char keeps std::toupper defined for bytes above 127.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(killProcessesByName(upper));
    EXPECT_TRUE(waitFor([&] { return processesNamed(name) == 0; }))
        << "still running: " << processesNamed(name);

    // An empty name must be refused rather than matched against every process.
    EXPECT_FALSE(killProcessesByName(""));
}

TEST(WindowsProcess, NeverEndsTheCaller) {
    TestFolder folder;
    // The second copy shares its image name with the sleeper. It writes "survived true" only if it
    // outlives its own call and that call reports success. Afterwards no process of the name may
    // remain, because the sleeper was ended and the caller exited normally.
    const std::wstring name = L"killer-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    const fs::path program = folder.path() / name;
    fs::copy_file(helperProgram(), program);
    ASSERT_TRUE(runProgram(program, {"sleep", "60000"}));
    ASSERT_TRUE(waitFor([&] { return processesNamed(name) == 1; }));
    const fs::path output = folder.path() / "result.txt";
    // The second copy ends every process of its own name: the sleeper, not itself.
    ASSERT_TRUE(runProgram(program, {"kill-own-name", output.string()}));
    ASSERT_TRUE(waitFor([&] { return fs::exists(output); })) << "the caller did not survive";
    EXPECT_EQ(readFile(output), "survived true\n");
    EXPECT_TRUE(waitFor([&] { return processesNamed(name) == 0; }))
        << "still running: " << processesNamed(name);
}

TEST(WindowsInstanceLock, OneHolderAtATime) {
    TestFolder folder;
    TestFolder other;
    std::optional<InstanceLock> first = InstanceLock::acquireIn(folder.path(), "launcher");
    ASSERT_TRUE(first.has_value()) << InstanceLock::failureText();
    // A second acquire in the same folder fails even from the same process, and failureText then
    // gives the fixed reason. The lock in the other folder is a temporary that is released at the
    // end of its statement.
    EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), "launcher").has_value());
    EXPECT_EQ(InstanceLock::failureText(), "held by another process");
    EXPECT_TRUE(InstanceLock::acquireIn(other.path(), "launcher").has_value())
        << "another folder's lock is another lock";

    // Resetting the moved-from optional must not release the lock; only resetting the new holder
    // does.
    std::optional<InstanceLock> moved = std::move(first);
    first.reset();
    EXPECT_FALSE(InstanceLock::acquireIn(folder.path(), "launcher").has_value())
        << "a moved lock is still held";
    moved.reset();
    EXPECT_TRUE(InstanceLock::acquireIn(folder.path(), "launcher").has_value())
        << "released when its holder goes";

    const std::string name = "windows-test-" + std::to_string(GetCurrentProcessId());
    std::optional<InstanceLock> named = InstanceLock::acquire(name);
    ASSERT_TRUE(named.has_value()) << InstanceLock::failureText();
    EXPECT_FALSE(InstanceLock::acquire(name).has_value());
    // acquire without a folder is a separate namespace, and a name containing a backslash is
    // refused.
    EXPECT_FALSE(InstanceLock::acquire("bad\\name").has_value());
}

TEST(WindowsPresencePipe, TalksOverTheNamedPipe) {
    const std::wstring name = L"discord-ipc-test-" + std::to_wstring(GetCurrentProcessId());
    // Before the server exists, connecting fails. connectTo uses only the last path element as the
    // pipe name under \\.\pipe\.
    EXPECT_FALSE(IpcSocket::connectTo(fs::path("C:/nowhere") / name).has_value())
        << "nobody listens yet";
    // One instance with 64 KiB buffers each way. The client connects before ConnectNamedPipe is
    // called, so that call returns at once with the pipe already connected and its result is not
    // needed.
    HANDLE server = CreateNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536,
                                     65536, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // Only the endpoint's name counts; the folder is another system's idea.
    std::optional<IpcSocket> client = IpcSocket::connectTo(fs::path("C:/tmp") / name);
    ASSERT_TRUE(client.has_value());
    ConnectNamedPipe(server, nullptr);

    ASSERT_EQ(client->writeSome("hello", 5).value_or(0), 5u);
    char buffer[16] = {};
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(server, buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "hello");

    std::string received;
    // readAvailable does not block: with nothing sent it reports Open and leaves received empty.
    EXPECT_EQ(client->readAvailable(received), IpcSocket::Status::Open) << "nothing sent yet";
    EXPECT_EQ(received, "");
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(server, "world", 5, &written, nullptr));
    EXPECT_TRUE(waitFor([&] {
        return client->readAvailable(received) == IpcSocket::Status::Open && received == "world";
    })) << "received '"
        << received << "'";

    // Closing the server end breaks the pipe, so readAvailable must eventually report Closed and
    // writeSome must return no value.
    CloseHandle(server);
    EXPECT_TRUE(
        waitFor([&] { return client->readAvailable(received) == IpcSocket::Status::Closed; }));
    EXPECT_FALSE(client->writeSome("x", 1).has_value()) << "writing to a closed pipe fails";
    EXPECT_GT(currentProcessId(), 0);
}

TEST(WindowsWeb, OnlyWebAddressesAreOpened) {
    struct Case {
        std::string url;
        bool openable;
    };
    // Only http and https in any letter case count as openable. Other schemes, bare paths, an
    // embedded CR LF and the empty string do not.
    const Case cases[] = {
        {"https://discord.gg/kestrelmor", true},
        {"HTTP://kestrelmor.example.org/", true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"ms-settings:", false},
        {"https://example.org/\r\nnext", false},
        {"", false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(isOpenableWebAddress(item.url), item.openable) << item.url;
        // openWebAddress is called only on refused addresses, so the test never opens a browser,
        // and each call must return false.
        if (!item.openable) {
            EXPECT_FALSE(openWebAddress(item.url)) << item.url;
        }
    }
}
