/*
 * Builds the `--json` event writer: observer() takes the caller's RunObserver and chains onto each
 * callback a writer that turns the event into one ordered JSON object and prints it as a single
 * flushed line. Serializing happens on the calling thread and only the stream write is locked.
 * refused_ is the one piece of state carried between events: runStarted clears it, a refusal sets
 * it, and runFinished reads it to pick the outcome's cause class. The observer must be handed to
 * the run before it starts, and this SyncJson must outlive it.
 */
#include "tools/sync_json.hpp"

#include <functional>
#include <string>
#include <utility>

// Keys in the order written: "event" first, for a person reading along.
using Json = nlohmann::ordered_json;

namespace {

// `added` is called after what `slot` called already, if anything.
template <typename... Args, typename Added>
void addTo(std::function<void(Args...)>& slot, Added added) {
    // With no earlier callable, `added` becomes the slot itself, with no wrapper to call through.
    if (!slot) {
        slot = std::move(added);
        return;
    }
    // The earlier callable is moved into the wrapper, so the caller's observers always run before
    // the JSON line is written. Both get the same arguments.
    slot = [first = std::move(slot), added = std::move(added)](Args... args) {
        first(args...);
        added(args...);
    };
}

}  // namespace

// The checks go in this order: a finished run has no class even if something was refused; a
// refusal outranks a local status. For example, LocalIssues with refused true gives "refused", and
// with refused false it gives "local".
std::string_view causeClassOf(UpdateStatus status, std::string_view message, bool refused) {
    if (status == UpdateStatus::Finished) {
        return {};
    }
    if (refused) {
        return "refused";
    }
    if (status == UpdateStatus::LocalIssues || status == UpdateStatus::FilesNotChecked ||
        message == folderBusyMessage) {
        return "local";
    }
    return "network";
}

RunObserver SyncJson::observer(RunObserver others) {
    RunObserver observer = std::move(others);
    // refused_ is cleared at each start so that a second run through the same observer does not
    // inherit the last run's refusal.
    addTo(observer.runStarted, [this](bool fullCheck) {
        refused_ = false;
        write({{"event", "start"}, {"game", gameFolder_.string()}, {"full_check", fullCheck}});
    });
    addTo(observer.fileStarted, [this](const std::string& path, std::uint64_t size) {
        write({{"event", "file_started"}, {"path", path}, {"size", size}});
    });
    addTo(observer.fileDone, [this](const std::string& path, std::uint64_t size) {
        write({{"event", "file_done"}, {"path", path}, {"size", size}});
    });
    addTo(observer.fileFailed, [this](const std::string& path, const std::string& cause) {
        write({{"event", "file_failed"}, {"path", path}, {"cause", cause}});
    });
    addTo(observer.fileDeleted, [this](const std::string& path, const std::error_code& error) {
        // Whether the deletion worked shows in "deleted". The "cause" key is added only on
        // failure, after the other keys.
        Json event = {{"event", "deletion"}, {"path", path}, {"deleted", !error}};
        if (error) {
            event["cause"] = error.message();
        }
        write(std::move(event));
    });
    addTo(observer.refused, [this](const std::string& reason) {
        refused_ = true;
        write({{"event", "refused"}, {"reason", reason}});
    });
    addTo(observer.notice, [this](const std::string& text) {
        write({{"event", "notice"}, {"text", text}});
    });
    addTo(observer.deltaFellBack, [this](const std::string& path, const std::string& cause) {
        write({{"event", "notice"},
               {"text", "Downloading " + path + " whole: its update from the old version failed (" +
                            cause + ")"}});
    });
    addTo(observer.folderBusy, [this](const std::filesystem::path& lockFile, BusyFolder) {
        write({{"event", "notice"},
               {"text", "Another program is updating the game folder (it holds " +
                            lockFile.string() + ")"}});
    });
    addTo(observer.folderNotLocked, [this](const std::string& cause) {
        write({{"event", "notice"}, {"text", "Going on without the game folder's lock: " + cause}});
    });
    // "cause_class" is put in as null first and then overwritten. Because ordered_json keeps
    // insertion order, the key stays last either way.
    addTo(observer.runFinished, [this](UpdateStatus status, const std::string& message) {
        const std::string_view causeClass = causeClassOf(status, message, refused_);
        Json event = {{"event", "outcome"},
                      {"status", static_cast<int>(status)},
                      {"finished", status == UpdateStatus::Finished},
                      {"message", message},
                      {"cause_class", nullptr}};
        if (!causeClass.empty()) {
            event["cause_class"] = causeClass;
        }
        write(std::move(event));
    });
    return observer;
}

// dump(-1) writes compact JSON with no newlines, so each event stays on one line.
void SyncJson::write(Json event) {
    // A path that is not UTF-8 is shown with replacement characters rather
    // than ending the sync.
    const std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Only the output is locked. Lines from different callers never interleave, and each one is
    // flushed before the lock is released.
    const std::lock_guard lock(mutex_);
    out_ << line << '\n' << std::flush;
}
