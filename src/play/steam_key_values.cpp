/*
 * Reads Steam's key-value text in one pass. Tokens splits it into text, brace, end and broken
 * tokens, skipping blanks, // comments and unquoted bracketed conditions. parseSteamKeyValues
 * pairs each key with the token after it. A key followed by { pushes its lower-cased name on a
 * stack of open blocks and } pops it. A key followed by text becomes one entry, whose keys are the
 * stack plus that key. Any break in the form returns nothing at all.
 */
#include "play/steam_key_values.hpp"

#include <cstddef>
#include <utility>

#include "util/text.hpp"

namespace {

enum class TokenKind { Text, Open, Close, End, Broken };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
};

bool isBlank(char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    Token next() {
        while (true) {
            skipBlanksAndComments();
            if (position_ == text_.size()) {
                return {TokenKind::End, {}};
            }
            const char first = text_[position_];
            if (first == '{' || first == '}') {
                ++position_;
                return {first == '{' ? TokenKind::Open : TokenKind::Close, {}};
            }
            // Only a quote starts quoted text; anything else reaches bare, which here always holds
            // at least one character, because blanks, comments and braces were handled above.
            Token token = first == '"' ? quoted() : bare();
            // A condition such as [$WIN32] follows a value and only narrows
            // it to one platform; every platform's value is read here.
            if (token.kind == TokenKind::Text && first != '"' && token.text.size() >= 2 &&
                token.text.front() == '[' && token.text.back() == ']') {
                continue;
            }
            return token;
        }
    }

private:
    void skipBlanksAndComments() {
        while (position_ < text_.size()) {
            if (isBlank(text_[position_])) {
                ++position_;
            } else if (text_.substr(position_, 2) == "//") {
                const std::size_t lineEnd = text_.find('\n', position_);
                // A comment on the last line, with no newline after it, ends the text.
                position_ = lineEnd == std::string_view::npos ? text_.size() : lineEnd + 1;
            } else {
                return;
            }
        }
    }

    Token quoted() {
        std::string text;
        // Steps past the opening quote; the closing one ends the loop below.
        ++position_;
        while (position_ < text_.size()) {
            const char character = text_[position_++];
            if (character == '"') {
                return {TokenKind::Text, std::move(text)};
            }
            if (character == '\\' && position_ < text_.size()) {
                const char escaped = text_[position_++];
                switch (escaped) {
                    case 'n':
                        text += '\n';
                        break;
                    case 't':
                        text += '\t';
                        break;
                    case '\\':
                    case '"':
                        text += escaped;
                        break;
                    // An escape not listed above is kept as written, both characters, so \q stays
                    // \q.
                    default:
                        text += character;
                        text += escaped;
                }
                continue;
            }
            text += character;
        }
        // The text ended before the closing quote.
        return {TokenKind::Broken, {}};
    }

    Token bare() {
        const std::size_t start = position_;
        // Bare text stops at a blank, a brace or a quote, which is then left for the next call.
        while (position_ < text_.size() && !isBlank(text_[position_]) && text_[position_] != '{' &&
               text_[position_] != '}' && text_[position_] != '"') {
            ++position_;
        }
        return {TokenKind::Text, std::string(text_.substr(start, position_ - start))};
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace

std::optional<std::vector<SteamKeyValue>> parseSteamKeyValues(std::string_view text) {
    std::vector<SteamKeyValue> values;
    // Lower-cased names of the blocks still open, innermost last.
    std::vector<std::string> openBlocks;
    Tokens tokens(text);
    while (true) {
        Token key = tokens.next();
        switch (key.kind) {
            case TokenKind::End:
                // The text ended inside a block: a brace was never closed.
                if (!openBlocks.empty()) {
                    return std::nullopt;
                }
                return values;
            case TokenKind::Close:
                if (openBlocks.empty()) {
                    return std::nullopt;
                }
                openBlocks.pop_back();
                continue;
            case TokenKind::Open:
            // A brace or an unfinished quote where a key should stand.
            case TokenKind::Broken:
                return std::nullopt;
            case TokenKind::Text:
                break;
        }
        Token value = tokens.next();
        // For example "AppState" { "installdir" "Game" } gives one entry with keys appstate,
        // installdir and the value Game.
        if (value.kind == TokenKind::Open) {
            openBlocks.push_back(asciiLowerCase(key.text));
            continue;
        }
        // A key followed by }, by the end or by a broken quote has no value.
        if (value.kind != TokenKind::Text) {
            return std::nullopt;
        }
        std::vector<std::string> keys = openBlocks;
        keys.push_back(asciiLowerCase(key.text));
        values.push_back({std::move(keys), std::move(value.text)});
    }
}
