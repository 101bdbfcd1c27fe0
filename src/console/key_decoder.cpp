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

// The keys sent as ESC O <letter>: the cursor keys, and the keypad in
// application mode, which sends its own forms of the characters and of
// Enter.
Key singleShiftKey(unsigned char letter) {
    if (letter >= 'p' && letter <= 'y') {
        return Key{KeyKind::Character, static_cast<char>('0' + (letter - 'p'))};
    }
    switch (letter) {
        case 'n':
            return Key{KeyKind::Character, '.'};
        case 'k':
            return Key{KeyKind::Character, '+'};
        case 'm':
            return Key{KeyKind::Character, '-'};
        case 'j':
            return Key{KeyKind::Character, '*'};
        case 'o':
            return Key{KeyKind::Character, '/'};
        case 'X':
            return Key{KeyKind::Character, '='};
        case 'M':
            return Key{KeyKind::Enter};
        default:
            return Key{letterKey(letter)};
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
    return keyFrom(first);
}

std::optional<Key> KeyDecoder::arrived() {
    return arrivedWithin(std::chrono::milliseconds::zero());
}

std::optional<Key> KeyDecoder::arrivedWithin(std::chrono::milliseconds limit) {
    // The first byte must come within the limit; the rest of a sequence may
    // take the gap, as it may for next().
    const ByteRead first = read(limit);
    if (first.kind == ByteRead::Kind::TimedOut) {
        return std::nullopt;
    }
    return keyFrom(first);
}

Key KeyDecoder::keyFrom(ByteRead first) {
    if (first.kind == ByteRead::Kind::Ended) {
        return Key{KeyKind::Ended};
    }
    const unsigned char byte = first.byte;
    switch (byte) {
        case kEscape:
            return afterEscape();
        case 0x03:
            return Key{KeyKind::Break};
        case 0x1c:
            return Key{KeyKind::Quit};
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
        return singleShift();
    }
    if (following.byte == '\r' || following.byte == '\n') {
        // Alt-Enter: neither an Esc nor an Enter.
        return Key{KeyKind::Ignored};
    }
    // The Esc key, and the byte starts a key of its own.
    pending_ = following.byte;
    return Key{KeyKind::Escape};
}

Key KeyDecoder::controlSequence() {
    const ByteRead first = read(kSequenceGap);
    if (first.kind == ByteRead::Kind::Byte && first.byte == '[') {
        // The Linux console's function keys: ESC [ [ and one letter.
        const ByteRead letter = read(kSequenceGap);
        if (letter.kind == ByteRead::Kind::Byte && isControlByte(letter.byte)) {
            pending_ = letter.byte;
        }
        return Key{KeyKind::Ignored};
    }
    const std::optional<Sequence> sequence = sequenceFrom(first);
    if (!sequence || !sequence->plain) {
        return Key{KeyKind::Ignored};
    }
    if (sequence->final == '~') {
        return Key{numberedKey(sequence->parameters())};
    }
    return Key{sequence->parameters().empty() ? letterKey(sequence->final) : KeyKind::Ignored};
}

Key KeyDecoder::singleShift() {
    const std::optional<Sequence> sequence = sequenceFrom(read(kSequenceGap));
    if (!sequence || !sequence->plain || !sequence->parameters().empty()) {
        return Key{KeyKind::Ignored};
    }
    return singleShiftKey(sequence->final);
}

std::optional<KeyDecoder::Sequence> KeyDecoder::sequenceFrom(ByteRead part) {
    Sequence sequence;
    for (;; part = read(kSequenceGap)) {
        if (part.kind != ByteRead::Kind::Byte) {
            return std::nullopt;
        }
        const unsigned char byte = part.byte;
        if (byte >= 0x30 && byte <= 0x3f) {
            if (sequence.length < sequence.parameterBytes.size()) {
                sequence.parameterBytes.at(sequence.length++) = static_cast<char>(byte);
            } else {
                sequence.plain = false;
            }
        } else if (byte >= 0x20 && byte <= 0x2f) {
            sequence.plain = false;
        } else if (byte >= 0x40 && byte <= 0x7e) {
            sequence.final = byte;
            return sequence;
        } else {
            // A byte that cannot stand in a sequence breaks it off and is a
            // key of its own.
            pending_ = byte;
            return std::nullopt;
        }
    }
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
