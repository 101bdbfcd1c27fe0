#include "console/key_decoder.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace morvik {

namespace {

constexpr unsigned char kEscape = 0x1b;

bool isControlByte(unsigned char byte) {
    return byte < 0x20 || byte >= 0x7f;
}

// How many continuation bytes follow a UTF-8 lead byte.
int continuationBytes(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 1;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 2;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return 3;
    }
    return 0;
}

// The keys sent as ESC [ <number> ~.
KeyKind numberedKey(std::string_view number) {
    if (number == "1" || number == "7") {
        return KeyKind::Home;
    }
    if (number == "4" || number == "8") {
        return KeyKind::End;
    }
    if (number == "2") {
        return KeyKind::Insert;
    }
    if (number == "3") {
        return KeyKind::Delete;
    }
    return KeyKind::Ignored;
}

// The keys sent as ESC [ <letter> and ESC O <letter>.
KeyKind letterKey(unsigned char letter) {
    switch (letter) {
        case 'C':
            return KeyKind::Right;
        case 'D':
            return KeyKind::Left;
        case 'H':
            return KeyKind::Home;
        case 'F':
            return KeyKind::End;
        default:
            return KeyKind::Ignored;
    }
}

}  // namespace

ByteRead KeyDecoder::read(std::chrono::milliseconds limit) {
    if (pending_) {
        const ByteRead pending{ByteRead::Kind::Byte, *pending_};
        pending_.reset();
        return pending;
    }
    return source_.next(limit);
}

Key KeyDecoder::next() {
    ByteRead first = read(ByteSource::kNoLimit);
    while (first.kind == ByteRead::Kind::TimedOut) {
        first = read(ByteSource::kNoLimit);
    }
    if (first.kind == ByteRead::Kind::Ended) {
        return Key{KeyKind::Ended};
    }
    const unsigned char byte = first.byte;
    switch (byte) {
        case kEscape:
            return afterEscape();
        case 0x03:
            return Key{KeyKind::Break};
        case 0x08:
        case 0x7f:
            return Key{KeyKind::Backspace};
        case '\t':
            return Key{KeyKind::Tab};
        case '\r':
        case '\n':
            return Key{KeyKind::Enter};
        default:
            break;
    }
    if (byte >= 0x80) {
        return foreignCharacter(byte);
    }
    if (byte < 0x20) {
        return Key{KeyKind::Ignored};
    }
    return Key{KeyKind::Character, static_cast<char>(byte)};
}

Key KeyDecoder::afterEscape() {
    const ByteRead following = read(kSequenceGap);
    if (following.kind != ByteRead::Kind::Byte) {
        return Key{KeyKind::Escape};
    }
    if (following.byte == '[') {
        return controlSequence();
    }
    if (following.byte == 'O') {
        return shiftedSequence();
    }
    // Not a sequence: the Esc key, and the byte is a key of its own.
    pending_ = following.byte;
    return Key{KeyKind::Escape};
}

Key KeyDecoder::controlSequence() {
    // ESC [ parameters (0x30-0x3f), intermediates (0x20-0x2f), a final byte
    // (0x40-0x7e). Only short parameters are kept; a longer sequence is read
    // through and ignored.
    std::array<char, 4> parameters{};
    std::size_t length = 0;
    bool unknown = false;
    for (bool first = true;; first = false) {
        const ByteRead part = read(kSequenceGap);
        if (part.kind != ByteRead::Kind::Byte) {
            return Key{KeyKind::Ignored};
        }
        const unsigned char byte = part.byte;
        if (first && byte == '[') {
            // The Linux console's function keys: ESC [ [ and one letter.
            const ByteRead letter = read(kSequenceGap);
            if (letter.kind == ByteRead::Kind::Byte && isControlByte(letter.byte)) {
                pending_ = letter.byte;
            }
            return Key{KeyKind::Ignored};
        }
        if (byte >= 0x30 && byte <= 0x3f) {
            if (length < parameters.size()) {
                parameters.at(length++) = static_cast<char>(byte);
            } else {
                unknown = true;
            }
        } else if (byte >= 0x20 && byte <= 0x2f) {
            unknown = true;
        } else if (byte >= 0x40 && byte <= 0x7e) {
            if (unknown) {
                return Key{KeyKind::Ignored};
            }
            const std::string_view number(parameters.data(), length);
            if (byte == '~') {
                return Key{numberedKey(number)};
            }
            return Key{number.empty() ? letterKey(byte) : KeyKind::Ignored};
        } else {
            // A byte that cannot stand in a sequence breaks it off and is a
            // key of its own.
            pending_ = byte;
            return Key{KeyKind::Ignored};
        }
    }
}

Key KeyDecoder::shiftedSequence() {
    const ByteRead part = read(kSequenceGap);
    if (part.kind != ByteRead::Kind::Byte) {
        return Key{KeyKind::Ignored};
    }
    if (isControlByte(part.byte)) {
        pending_ = part.byte;
        return Key{KeyKind::Ignored};
    }
    return Key{letterKey(part.byte)};
}

Key KeyDecoder::foreignCharacter(unsigned char lead) {
    // The bytes of one UTF-8 character make one key.
    for (int i = continuationBytes(lead); i > 0; --i) {
        const ByteRead part = read(kSequenceGap);
        if (part.kind != ByteRead::Kind::Byte) {
            break;
        }
        if ((part.byte & 0xc0U) != 0x80U) {
            pending_ = part.byte;
            break;
        }
    }
    return Key{KeyKind::Foreign};
}

}  // namespace morvik
