// The program's narrow text is UTF-8 everywhere, but the C++ library turns
// narrow path names into the system's UTF-16 through the C runtime's
// mbrtowc and wcrtomb, which in the default "C" locale treat each byte as
// one character: a folder named "Łukasz" would come out as another name.
// These two definitions take the runtime's place for the whole program
// (they are linked into every executable ahead of the runtime library), so
// std::filesystem::path and std::string agree on UTF-8 in both directions.
//
// Names also come from update servers, so reading never fails: a byte that
// does not start valid UTF-8 is read alone in the system's ANSI code page, as
// Windows programs read such bytes. wchar_t holds one UTF-16 unit, so a
// character beyond U+FFFF comes in as two: its high surrogate for the lead
// byte, then its low surrogate for the three bytes that follow, the low one
// waiting in the conversion state in between. On the way out it is written
// from its two surrogates.

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cwchar>

namespace {

constexpr std::size_t conversionError = static_cast<std::size_t>(-1);
constexpr std::size_t incompleteSequence = static_cast<std::size_t>(-2);

std::size_t refuse() {
    errno = EILSEQ;
    return conversionError;
}

}  // namespace

namespace {

std::size_t byteInAnsiCodePage(wchar_t* out, unsigned char byte) {
    wchar_t unit = 0;
    const char narrow = static_cast<char>(byte);
    if (MultiByteToWideChar(CP_ACP, 0, &narrow, 1, &unit, 1) != 1) {
        unit = static_cast<wchar_t>(byte);
    }
    if (out != nullptr) {
        *out = unit;
    }
    return 1;
}

}  // namespace

extern "C" std::size_t mbrtowc(wchar_t* out, const char* in, std::size_t size,
                               std::mbstate_t* state) {
    static std::mbstate_t internalState{};
    if (state == nullptr) {
        state = &internalState;
    }
    // The low surrogate of a character whose lead byte came last time.
    auto* pendingLow = reinterpret_cast<int*>(state);
    if (in == nullptr) {
        *pendingLow = 0;
        return 0;
    }
    if (size == 0) {
        return incompleteSequence;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    if (*pendingLow != 0) {
        const auto low = static_cast<wchar_t>(*pendingLow);
        *pendingLow = 0;
        for (std::size_t index = 0; index < 3; ++index) {
            if (index >= size || (bytes[index] & 0xC0u) != 0x80u) {
                return refuse();
            }
        }
        if (out != nullptr) {
            *out = low;
        }
        return 3;
    }
    const unsigned char lead = bytes[0];
    std::uint32_t code = 0;
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        code = lead & 0x1Fu;
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        code = lead & 0x0Fu;
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        code = lead & 0x07u;
        length = 4;
    } else {
        return byteInAnsiCodePage(out, lead);
    }
    for (std::size_t index = 1; index < length; ++index) {
        if (index >= size || (bytes[index] & 0xC0u) != 0x80u) {
            return byteInAnsiCodePage(out, lead);
        }
        code = (code << 6) | (bytes[index] & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
        return byteInAnsiCodePage(out, lead);
    }
    if (length == 4) {
        const std::uint32_t offset = code - 0x10000u;
        *pendingLow = static_cast<int>(0xDC00u + (offset & 0x3FFu));
        if (out != nullptr) {
            *out = static_cast<wchar_t>(0xD800u + (offset >> 10));
        }
        return 1;
    }
    if (out != nullptr) {
        *out = static_cast<wchar_t>(code);
    }
    return code == 0 ? 0 : length;
}

extern "C" std::size_t wcrtomb(char* out, wchar_t unit, std::mbstate_t* state) {
    static std::mbstate_t internalState{};
    if (state == nullptr) {
        state = &internalState;
    }
    // A high surrogate waits in the state for its low half.
    auto* pending = reinterpret_cast<int*>(state);
    if (out == nullptr) {
        *pending = 0;
        return 1;
    }
    char* target = out;
    const auto value = static_cast<std::uint32_t>(static_cast<std::uint16_t>(unit));
    std::uint32_t code = value;
    if (value >= 0xD800 && value <= 0xDBFF) {
        if (*pending != 0) {
            *pending = 0;
            return refuse();
        }
        *pending = static_cast<int>(value);
        return 0;
    }
    if (value >= 0xDC00 && value <= 0xDFFF) {
        if (*pending == 0) {
            return refuse();
        }
        code =
            0x10000u + ((static_cast<std::uint32_t>(*pending) - 0xD800u) << 10) + (value - 0xDC00u);
        *pending = 0;
    } else if (*pending != 0) {
        *pending = 0;
        return refuse();
    }
    if (code < 0x80) {
        target[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        target[0] = static_cast<char>(0xC0u | (code >> 6));
        target[1] = static_cast<char>(0x80u | (code & 0x3Fu));
        return 2;
    }
    if (code < 0x10000) {
        target[0] = static_cast<char>(0xE0u | (code >> 12));
        target[1] = static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
        target[2] = static_cast<char>(0x80u | (code & 0x3Fu));
        return 3;
    }
    target[0] = static_cast<char>(0xF0u | (code >> 18));
    target[1] = static_cast<char>(0x80u | ((code >> 12) & 0x3Fu));
    target[2] = static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
    target[3] = static_cast<char>(0x80u | (code & 0x3Fu));
    return 4;
}

// The runtime keeps these beside the two above; they are defined here too, so
// that its versions are never linked in alongside ours.

extern "C" std::size_t mbrlen(const char* in, std::size_t size, std::mbstate_t* state) {
    return mbrtowc(nullptr, in, size, state);
}

extern "C" std::size_t mbsrtowcs(wchar_t* out, const char** in, std::size_t limit,
                                 std::mbstate_t* state) {
    const char* text = *in;
    std::size_t written = 0;
    while (out == nullptr || written < limit) {
        wchar_t unit = 0;
        const std::size_t used = mbrtowc(&unit, text, 4, state);
        if (used == conversionError || used == incompleteSequence) {
            if (out != nullptr) {
                *in = text;
            }
            return refuse();
        }
        if (used == 0) {
            if (out != nullptr) {
                out[written] = L'\0';
                *in = nullptr;
            }
            return written;
        }
        if (out != nullptr) {
            out[written] = unit;
        }
        ++written;
        text += used;
    }
    *in = text;
    return written;
}

extern "C" std::size_t wcsrtombs(char* out, const wchar_t** in, std::size_t limit,
                                 std::mbstate_t* state) {
    const wchar_t* text = *in;
    std::size_t written = 0;
    for (;; ++text) {
        if (*text == L'\0') {
            if (out != nullptr) {
                if (written == limit) {
                    *in = text;
                    return written;
                }
                out[written] = '\0';
                *in = nullptr;
            }
            return written;
        }
        char bytes[4];
        const std::size_t length = wcrtomb(bytes, *text, state);
        if (length == conversionError) {
            if (out != nullptr) {
                *in = text;
            }
            return conversionError;
        }
        if (out != nullptr) {
            if (written + length > limit) {
                *in = text;
                return written;
            }
            for (std::size_t index = 0; index < length; ++index) {
                out[written + index] = bytes[index];
            }
        }
        written += length;
    }
}
