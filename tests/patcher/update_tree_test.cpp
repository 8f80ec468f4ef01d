#include "patcher/tree/update_tree.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(UpdateTree, RemotePathsStartWithASlashAndHaveNoTrailingSlash) {
    const std::string_view paths[] = {
        UpdateTree::gameRoot,      UpdateTree::linksFile,         UpdateTree::patchInfoFile,
        UpdateTree::checksumsFile, UpdateTree::remoteFilesFolder, UpdateTree::publishedLauncherFile,
    };
    for (std::string_view path : paths) {
        ASSERT_GE(path.size(), 2u) << path;
        EXPECT_EQ(path.front(), '/') << path;
        EXPECT_NE(path.back(), '/') << path;
    }
}

}  // namespace
