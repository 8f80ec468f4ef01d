// Cases of the Windows backend that only this system can state: UTF-16
// text, the command line a started program splits, image names that ignore
// case, system-wide named locks and named pipes.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cctype>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/instance_lock.hpp"
#include "platform/ipc_socket.hpp"
#include "platform/open_file.hpp"
#include "platform/process.hpp"
#include "platform/windows_text.hpp"
#include "support/process_helper.hpp"
#include "support/running_processes.hpp"
#include "support/test_files.hpp"

namespace fs = std::filesystem;

namespace {

// Splits a line the way CommandLineToArgvW does, copies each argument out of the array the call
// allocates, and frees that array with LocalFree. Element 0 is the program.
std::vector<std::wstring> splitByTheSystem(const std::wstring& commandLine) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> result(arguments, arguments + count);
    LocalFree(arguments);
    return result;
}

TEST(WindowsCommandLine, EveryArgumentArrivesWhole) {
    const std::wstring program = L"C:\\Program Files\\DayZ\\DayZ_x64.exe";
    // Each argument needs quoting or escaping of its own kind. They cover an empty one, blanks, a
    // quote inside or around it, trailing backslashes that would escape a closing quote, a leading
    // double backslash, a backslash before a quote, a tab, non-ASCII text, and one that closes a
    // quote early and would otherwise become extra arguments.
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
    // The split must have one element more than the arguments, for the program. A wrong count
    // means an argument was split or merged.
    ASSERT_EQ(split.size(), arguments.size() + 1) << "command line: " << utf8FromWide(*line);
    EXPECT_EQ(split[0], program);
    // Every argument must come back equal, not just present.
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        EXPECT_EQ(split[index + 1], arguments[index])
            << "argument " << index << " came back as '" << utf8FromWide(split[index + 1])
            << "' from " << utf8FromWide(*line);
    }
}

TEST(WindowsCommandLine, RefusesWhatCannotBeSaidSafely) {
    // The program is quoted whole, so a quote in its path cannot be written and the line is
    // refused.
    EXPECT_FALSE(windowsCommandLine(L"C:\\a\"b.exe", {}).has_value()) << "quote in program";
    EXPECT_FALSE(windowsCommandLine(L"", {}).has_value()) << "empty program";
    // One 40,000-character argument makes the line longer than the system takes, so no line is
    // made.
    EXPECT_FALSE(windowsCommandLine(L"C:\\a.exe", {std::wstring(40'000, L'x')}).has_value())
        << "line over the system's limit";
    // With no arguments the line is the quoted program alone. value_or gives a text no line
    // equals, so a refusal also fails this check.
    EXPECT_EQ(windowsCommandLine(L"Launcher.exe", {}).value_or(L"?"), L"\"Launcher.exe\"")
        << "no trailing blank without arguments";
}

TEST(WindowsText, Utf8AndUtf16) {
    struct Case {
        std::string narrow;
        std::wstring wide;
    };
    // Each case pairs a UTF-8 text with its UTF-16 form: plain ASCII, two non-ASCII names, a
    // four-byte sequence that becomes a surrogate pair, and the empty text.
    const Case cases[] = {
        {"plain", L"plain"},
        {"\xC5\x81ukasz", L"\u0141ukasz"},
        {"\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
         L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439"},
        {"\xF0\x9F\x8E\xAE", L"\U0001F3AE"},
        {"", L""},
    };
    for (const Case& item : cases) {
        // Each case is converted both ways. A refusal from wideFromUtf8 shows up as the marker
        // text.
        EXPECT_EQ(wideFromUtf8(item.narrow).value_or(L"<none>"), item.wide) << item.narrow;
        EXPECT_EQ(utf8FromWide(item.wide), item.narrow);
    }
    // A lead byte is followed by a byte that is no continuation byte.
    EXPECT_FALSE(wideFromUtf8("\xC3\x28").has_value()) << "invalid UTF-8 must be refused";
    // The string is built with an explicit length of 3, so the NUL stays inside it.
    EXPECT_FALSE(wideFromUtf8(std::string("a\0b", 3)).has_value()) << "NUL must be refused";
}

// Narrow path names are UTF-8 in both directions, so a folder named after
// the player keeps its name through std::string and back.
TEST(WindowsText, NarrowPathNamesAreUtf8) {
    TemporaryFolder folder;
    struct Case {
        std::string narrow;
        std::wstring wide;
    };
    const Case cases[] = {
        {"\xC5\x81ukasz", L"\u0141ukasz"},
        {"\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
         L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", L"caf\u00e9 \u65e5\u672c"},
        // Beyond U+FFFF: two UTF-16 units for four bytes.
        {"\xF0\x9F\x8E\xAE.pbo", L"\U0001F3AE.pbo"},
        {"a\xF0\x9F\x98\x80\xF4\x8F\xBF\xBFz", L"a\U0001F600\U0010FFFFz"},
    };
    for (const Case& item : cases) {
        // On Windows fs::path keeps a wide native form. The narrow constructor must read the bytes
        // as UTF-8, and string() must give the same bytes back.
        const fs::path path(item.narrow);
        EXPECT_EQ(path.native(), item.wide) << item.narrow;
        EXPECT_EQ(path.string(), item.narrow);
        const fs::path joined = folder.path() / item.narrow;
        fs::create_directory(joined);
        // The folder is looked up by its UTF-16 name through the wide API, which finds it only if
        // the narrow name was converted as UTF-8.
        EXPECT_NE(GetFileAttributesW((folder.path().native() + L"\\" + item.wide).c_str()),
                  INVALID_FILE_ATTRIBUTES)
            << "folder made from the narrow name not found under its UTF-16 name";
    }
}

// A listed name that is not UTF-8 (written in a code page, cut short, or a
// surrogate written as UTF-8) still names one file and never throws; the name read back from the
// folder leads to that same file, as the scan needs.
TEST(WindowsText, NamesThatAreNotUtf8StillNameOneFile) {
    TemporaryFolder folder;
    // These names mix valid and invalid byte sequences. Each must make a path without throwing and
    // a file that can be written.
    const std::string names[] = {"caf\xE9.pbo",          "caf\xE8.pbo",     "half\xC3",
                                 "\xF0\x9F\x8E\xAE.pbo", "cut\xF0\x9F\x8E", "\xED\xA0\x80surrogate",
                                 "\xF4\x90\x80\x80past"};
    for (const std::string& name : names) {
        fs::path path;
        ASSERT_NO_THROW(path = folder.path() / name);
        std::FILE* file = openFile(path, "wb");
        ASSERT_NE(file, nullptr) << "cannot make a file for the name " << name;
        std::fputs(name.c_str(), file);
        std::fclose(file);
    }
    std::size_t files = 0;
    // Each listed name, converted back to narrow text, must lead to a regular file again.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        ++files;
        const std::string readBack = entry.path().filename().string();
        EXPECT_TRUE(fs::is_regular_file(folder.path() / readBack))
            << "the name read back does not lead to the file: " << readBack;
    }
    // There must be one file per name. If two names converted to the same wide name, the second
    // would reopen the first file and the count would drop.
    EXPECT_EQ(files, std::size(names)) << "two names became one file";
}

TEST(IpcSocket, TalksOverANamedPipe) {
    // The process id makes the pipe name unique to this test process.
    const std::wstring name = L"discord-ipc-test-" + std::to_wstring(GetCurrentProcessId());
    // Connecting fails before the server pipe exists.
    EXPECT_FALSE(IpcSocket::connectTo(fs::path("C:/nowhere") / name).has_value())
        << "nobody listens yet";
    // The server is a duplex byte pipe with one instance, 64 KiB buffers each way and blocking
    // calls.
    HANDLE server = CreateNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536,
                                     65536, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // Only the endpoint's name counts; the folder is another system's idea.
    std::optional<IpcSocket> client = IpcSocket::connectTo(fs::path("C:/tmp") / name);
    ASSERT_TRUE(client.has_value());
    // The client is already connected, so ConnectNamedPipe reports the pipe as connected instead
    // of waiting; its result is not needed.
    ConnectNamedPipe(server, nullptr);

    // writeSome gives the count written. value_or(0) turns a failure into a count that fails the
    // check.
    ASSERT_EQ(client->writeSome("hello", 5).value_or(0), 5u);
    char buffer[16] = {};
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(server, buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "hello");

    std::string received;
    // With nothing sent, readAvailable returns at once with Open and leaves received empty.
    EXPECT_EQ(client->readAvailable(received), IpcSocket::Status::Open) << "nothing sent yet";
    EXPECT_EQ(received, "");
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(server, "world", 5, &written, nullptr));
    // This is polled, since the server's bytes reach the client asynchronously.
    EXPECT_TRUE(waitFor([&] {
        return client->readAvailable(received) == IpcSocket::Status::Open && received == "world";
    })) << "received '"
        << received << "'";

    CloseHandle(server);
    EXPECT_TRUE(
        waitFor([&] { return client->readAvailable(received) == IpcSocket::Status::Closed; }));
    EXPECT_FALSE(client->writeSome("x", 1).has_value()) << "writing to a closed pipe fails";
    EXPECT_GT(currentProcessId(), 0);
}

TEST(KillProcessesByName, ImageNamesIgnoreCase) {
    TemporaryFolder folder;
    // The copy's name carries the process id, so only this test's sleeper matches it.
    const fs::path program =
        copyOfProcessHelper(folder.path(), "sleeper-" + std::to_string(GetCurrentProcessId()));
    const std::string name = program.filename().string();
    ASSERT_TRUE(runProgram(program, {"sleep", "60"}));
    ASSERT_TRUE(waitFor([&] { return runningProcessesNamed(name) == 1; }));

    // The name is upper-cased byte by byte. The cast to unsigned char keeps toupper defined for
    // bytes above 127.
    std::string upper = name;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(killProcessesByName(upper));
    EXPECT_TRUE(waitFor([&] { return runningProcessesNamed(name) == 0; }))
        << "still running: " << runningProcessesNamed(name);
    // An empty name matches nothing and gives false.
    EXPECT_FALSE(killProcessesByName(""));
}

// Without a folder the lock is one name for the whole system, which may
// not hold a backslash.
TEST(InstanceLock, NamedForTheWholeSystem) {
    const std::string name = "windows-test-" + std::to_string(GetCurrentProcessId());
    std::optional<InstanceLock> named = InstanceLock::acquire(name);
    ASSERT_TRUE(named.has_value()) << InstanceLock::failureText();
    // A second acquire of the same name fails while the first is held, and is reported as
    // HeldByAnotherProcess.
    EXPECT_FALSE(InstanceLock::acquire(name).has_value());
    EXPECT_EQ(InstanceLock::lastFailure(), InstanceLockFailure::HeldByAnotherProcess);
    // A backslash makes the name unusable. This is reported as Unavailable, not as a held lock.
    EXPECT_FALSE(InstanceLock::acquire("bad\\name").has_value());
    EXPECT_EQ(InstanceLock::lastFailure(), InstanceLockFailure::Unavailable);
}

}  // namespace
