#pragma once
// The platform tests' helper program (tests/platform/process_helper.cpp),
// which the build names as PROCESS_HELPER, copied under another name. A
// copy whose name starts with "record" records how it was started.

#include <filesystem>
#include <string>
#include <vector>

// The copy in folder (made when missing), named fileName plus the helper's own extension (".exe"
// on Windows) unless fileName already ends with it.
inline std::filesystem::path copyOfProcessHelper(const std::filesystem::path& folder,
                                                 const std::string& fileName) {
    const std::filesystem::path helper = PROCESS_HELPER;
    std::filesystem::path copy = folder / fileName;
    if (copy.extension() != helper.extension()) {
        copy += helper.extension();
    }
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(helper, copy);
    return copy;
}

// What a recording copy writes to "report" beside itself: its working
// folder, a line feed, then every argument (after its own name) ended by a
// NUL, then a line feed.
inline std::string recordedReport(const std::filesystem::path& workingFolder,
                                  const std::vector<std::string>& arguments) {
    std::string text = workingFolder.string() + "\n";
    for (const std::string& argument : arguments) {
        text += argument;
        text += '\0';
    }
    return text + "\n";
}
