#pragma once
// What a `kestrel sync` command line asks for, checked before anything is
// touched: a refused line is bad usage, said on standard error. Running
// the sync with these options is the sync command's (tools/commands.hpp).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "patcher/patcher.hpp"
#include "tools/command_line.hpp"
#include "tools/sync_diagnostics.hpp"

// What the sync answers when the run raises its report of failed files.
enum class ReportMode { Ask, Continue, Stop };

struct SyncOptions {
    // Absolute, named like a game folder; it may not exist yet.
    std::filesystem::path gameFolder;
    // The servers given, else the build's built-in ones.
    std::vector<std::string> patchServers;
    bool fullCheck = false;
    ReportMode onReport = ReportMode::Ask;
    // Agrees to delete the unlisted files of a folder where no run has
    // completed; without it the sync stops before deleting anything there.
    bool adopt = false;
    // None: the engine's default, the build's setting.
    std::optional<std::size_t> downloadConnections;
    // --limit-rate: the cap on the download speed, all connections
    // together, in bytes per second; none: the build's default.
    std::optional<std::uint64_t> speedLimit;
    // Base64 of the release key; empty: releases are not checked.
    std::string publicKey;
    SyncVerbosity verbosity = SyncVerbosity::Normal;
    // --json: standard output carries only the run's events, one JSON
    // object a line; standard error what --quiet prints (verbosity is Quiet).
    bool json = false;
    // --no-wait: end at once when another program is updating the folder.
    BusyFolder busyFolder = BusyFolder::Wait;
};

extern const std::vector<OptionSpec> syncOptionSpecs;

// The text of `kestrel sync --help`.
std::string syncHelpText();

// None after saying on standard error why the command line is refused.
std::optional<SyncOptions> syncOptionsOf(const ParsedArguments& arguments,
                                         const UsageErrors& usage);
