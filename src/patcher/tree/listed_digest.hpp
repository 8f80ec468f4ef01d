#pragma once
// The MD5 of a listed file as the list writes it: 32 lower-case hexadecimal
// digits, held inside the entry. A list of a million files would otherwise
// make a million more allocations and hold a megabyte more per thousand.

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

class ListedDigest {
public:
    static constexpr std::size_t length = 32;

    ListedDigest() = default;
    // Text longer than a digest is no digest of ours: it keeps nothing, and
    // an empty digest equals no computed one.
    explicit ListedDigest(std::string_view text) { *this = text; }

    ListedDigest& operator=(std::string_view text) {
        size_ = 0;
        if (text.size() <= length) {
            std::copy(text.begin(), text.end(), digits_.begin());
            size_ = static_cast<std::uint8_t>(text.size());
        }
        return *this;
    }

    std::string_view view() const { return {digits_.data(), size_}; }
    operator std::string_view() const { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Whether a computed digest can ever equal this one: only when it is 32
    // lower-case hexadecimal digits. A file listed with any other digest can
    // never verify.
    bool canVerify() const {
        return size_ == length && std::all_of(digits_.begin(), digits_.end(), [](char digit) {
                   return (digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f');
               });
    }

    friend bool operator==(const ListedDigest& left, const ListedDigest& right) {
        return left.view() == right.view();
    }
    friend bool operator==(const ListedDigest& left, std::string_view right) {
        return left.view() == right;
    }
    friend std::ostream& operator<<(std::ostream& out, const ListedDigest& digest) {
        return out << digest.view();
    }

private:
    std::array<char, length> digits_{};
    std::uint8_t size_ = 0;
};
