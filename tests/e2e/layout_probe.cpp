// Prints where the launcher's widgets are on a screen of the given size, as
// "name x y" (the centre of each widget, in window coordinates), so that the
// end-to-end script can click them wherever the window manager put the window.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ui/model/layout.hpp"

namespace {

void print(const char* name, const ButtonBox& box) {
    std::printf("%s %d %d\n", name, box.x + box.width / 2, box.y + box.height / 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) == "--help") {
        std::fputs(
            "Usage: layout-probe SCREEN_WIDTH SCREEN_HEIGHT\n"
            "Prints \"name x y\" for every widget of the launcher window.\n",
            argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    const WindowPlacement placement = placeWindow(std::atoi(argv[1]), std::atoi(argv[2]));
    const WindowLayout layout = computeLayout(placement.width, placement.height);
    std::printf("window %d %d\n", placement.width, placement.height);
    print("closeButton", layout.closeButton);
    print("menuButton", layout.menuButton);
    print("minimiseButton", layout.minimiseButton);
    print("moddedServerButton", layout.moddedServerButton);
    print("survivalServerButton", layout.survivalServerButton);
    print("rpServerButton", layout.rpServerButton);
    print("siteLink", layout.siteLink);
    print("discordLink", layout.discordLink);
    print("checkFilesItem", layout.checkFilesItem);
    print("changeNicknameItem", layout.changeNicknameItem);
    print("aboutItem", layout.aboutItem);
    print("continueButton", layout.continueButton);
    print("continueAnywayButton", layout.continueAnywayButton);
    print("tryAgainButton", layout.tryAgainButton);
    std::printf("dialog %d %d %d %d\n", layout.dialogRect.left, layout.dialogRect.top,
                layout.dialogRect.right, layout.dialogRect.bottom);
    return 0;
}
