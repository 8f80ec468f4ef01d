#include "net/user_agent.hpp"

#include <mutex>

#include "settings/launcher_settings.hpp"

namespace {

std::mutex agentMutex;
std::string agent;

}  // namespace

std::string_view systemName() {
    // Set by the build for the system it targets.
    return LAUNCHER_SYSTEM_NAME;
}

std::string userAgentOf(std::string_view program) {
    std::string text(program);
    text += '/';
    text += LauncherSettings::version;
    text += " (";
    text += systemName();
    text += ')';
    return text;
}

void setProgramName(std::string_view program) {
    std::string text = userAgentOf(program);
    std::lock_guard lock(agentMutex);
    agent = std::move(text);
}

std::string processUserAgent() {
    std::lock_guard lock(agentMutex);
    return agent;
}
