/*
 * Looks up embedded pictures and fonts by a linear search of the embedded list, matching both kind
 * and id, and strings in a one-entry local table; a miss in either gives an empty span or view.
 */
#include "resources/resource_table.hpp"

#include "embedded_list.hpp"

namespace {

struct StringEntry {
    int id;
    std::string_view text;
};

constexpr StringEntry strings[] = {
    {resource_id::windowTitle, "DayZ Kestrelmor"},
};

}  // namespace

std::span<const unsigned char> findResource(ResourceKind kind, int id) {
    for (const EmbeddedResource& resource : embeddedResources) {
        if (resource.kind == kind && resource.id == id) {
            return resource.bytes();
        }
    }
    return {};
}

std::string_view resourceString(int id) {
    for (const StringEntry& entry : strings) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return {};
}
