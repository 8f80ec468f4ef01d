/*
 * Opens addresses and files on POSIX by starting an opener program through runProgram: the one
 * given, or else xdg-open found on PATH. Web addresses must pass isOpenableWebAddress first; the
 * own file is passed as is.
 */
#include "platform/web.hpp"

#include "platform/process.hpp"

WebOpening openWebAddress(const std::string& url, const std::filesystem::path& opener) {
    if (!isOpenableWebAddress(url)) {
        return WebOpening::NotAWebAddress;
    }
    // An empty opener means the system's own; an empty result from the PATH search means none was
    // found.
    const std::filesystem::path program = opener.empty() ? findProgramOnPath("xdg-open") : opener;
    if (program.empty()) {
        return WebOpening::NoOpener;
    }
    return runProgram(program, {url}) ? WebOpening::Opened : WebOpening::StartFailed;
}

WebOpening openOwnFile(const std::filesystem::path& file, const std::filesystem::path& opener) {
    const std::filesystem::path program = opener.empty() ? findProgramOnPath("xdg-open") : opener;
    if (program.empty()) {
        return WebOpening::NoOpener;
    }
    return runProgram(program, {file.string()}) ? WebOpening::Opened : WebOpening::StartFailed;
}
