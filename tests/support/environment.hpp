#pragma once
// Environment variables for one test: set or removed, and put back as they
// were when the override goes. Values are UTF-8 on every system (on Windows
// they go in as UTF-16, so a user name such as "Łukasz" arrives whole).

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The variable's value, or none when it is not set.
std::optional<std::string> environmentValue(const std::string& name);

// Sets the variable, or removes it for none.
void setEnvironment(const std::string& name, const std::optional<std::string>& value);

class EnvironmentOverride {
public:
    EnvironmentOverride() = default;
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
    ~EnvironmentOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            setEnvironment(it->first, it->second);
        }
    }

    void set(const std::string& name, const std::optional<std::string>& value) {
        saved_.emplace_back(name, environmentValue(name));
        setEnvironment(name, value);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
