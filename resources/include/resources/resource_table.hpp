#pragma once

// The pictures, fonts and title that the launcher carries inside its executable, looked up by
// the same numeric ids the window asks for. The bytes are embedded at build time and live as
// long as the process; a returned span or view never dangles. This module only hands out the
// raw bytes (PNG files, TrueType files, UTF-8 text): it decodes, scales and draws nothing.

#include <span>
#include <string_view>

enum class ResourceKind { Png, Font };

// The stored bytes of a picture or font, or an empty span when there is no such resource.
std::span<const unsigned char> findResource(ResourceKind kind, int id);

// A string of the string table ("" when there is no such string).
std::string_view resourceString(int id);

namespace resource_id {

// Strings.
constexpr int windowTitle = 103;

// Fonts (Titillium Web).
constexpr int regularFont = 144;
constexpr int boldFont = 165;

// Full-window artwork with the community's logo, 1920 x 1080.
constexpr int background = 152;

// Icons, 60 x 60: white line art; hover adds a soft glow, pressed is dark grey.
constexpr int closeNormal = 156;
constexpr int closeHover = 157;
constexpr int closePressed = 158;
constexpr int minimiseNormal = 159;
constexpr int minimiseHover = 160;
constexpr int minimisePressed = 161;
constexpr int menuNormal = 172;
constexpr int menuHover = 173;
constexpr int menuPressed = 174;
constexpr int checkFilesNormal = 175;
constexpr int checkFilesHover = 176;
constexpr int checkFilesPressed = 177;
constexpr int aboutNormal = 178;
constexpr int aboutHover = 179;
constexpr int aboutPressed = 180;
constexpr int speedLimitNormal = 212;
constexpr int speedLimitHover = 213;
constexpr int speedLimitPressed = 214;
constexpr int openLogNormal = 215;
constexpr int openLogHover = 216;
constexpr int openLogPressed = 217;
constexpr int changeNicknameNormal = 206;
constexpr int changeNicknameHover = 207;
constexpr int changeNicknamePressed = 208;
constexpr int continueNormal = 181;
constexpr int continueHover = 182;
constexpr int continuePressed = 183;
constexpr int tryAgainNormal = 184;
constexpr int tryAgainHover = 185;
constexpr int tryAgainPressed = 186;

// Server plates, 448 x 115. The third server is the RP one; its plate reads TAKISTAN.
constexpr int moddedServerNormal = 168;
constexpr int moddedServerHover = 169;
constexpr int moddedServerPressed = 171;
constexpr int survivalServerNormal = 203;
constexpr int survivalServerHover = 204;
constexpr int survivalServerPressed = 205;
constexpr int rpServerNormal = 209;
constexpr int rpServerHover = 210;
constexpr int rpServerPressed = 211;
// Shared by all three server buttons while they are disabled.
constexpr int serverDisabled = 170;

// Link pictures, 512 x 512 (drawn at a quarter of the window scale).
constexpr int discordLinkNormal = 197;
constexpr int discordLinkHover = 201;
constexpr int webLinkNormal = 198;
constexpr int webLinkHover = 202;

// The glowing marker of the progress bars, 112 x 112.
constexpr int progressMarker = 167;

}  // namespace resource_id
