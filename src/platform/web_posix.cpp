#include "platform/web.hpp"

#include "platform/process.hpp"

bool openWebAddress(const std::string& url, const std::filesystem::path& opener) {
    if (!isOpenableWebAddress(url)) {
        return false;
    }
    const std::filesystem::path program = opener.empty() ? findProgramOnPath("xdg-open") : opener;
    if (program.empty()) {
        return false;
    }
    return runProgram(program, {url});
}
