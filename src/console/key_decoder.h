// Turns the bytes a terminal sends into keys.
//
// The grammar is that of ECMA-48 (Control Functions for Coded Character
// Sets): ESC, CSI (ESC [) and SS3 (ESC O) with parameter, intermediate and
// final bytes in its ranges. The meanings of the sequences are those of the
// xterm control sequences (ctlseqs: the PC-style function keys, the cursor
// and keypad keys in normal and application mode), which the Linux console,
// tmux, screen and the other terminal emulators share; the characters
// beyond ASCII are UTF-8 (RFC 3629).
//
// The forms accepted, in bytes (ESC is 0x1b; "within the gap" means the next
// byte arrives within kSequenceGap of the one before it):
//
//   key      = ESC                    the Esc key: nothing within the gap
//            | ESC enter              Alt-Enter: one key, ignored, so that
//                                     it never enters an empty answer
//            | ESC "[" csi            CSI, a control sequence
//            | ESC "O" ss3            SS3, a single shift
//            | ESC other              the Esc key, and then the other byte
//                                     starts a key of its own
//            | byte                   a key of one byte (below)
//            | utf8                   a character beyond ASCII: Foreign
//   enter    = CR | LF
//   csi      = "[" letter             Linux console function key: ignored
//            | params inter* final
//   ss3      = params inter* final
//   params   = 0x30-0x3f*             digits, ";", and the private "<=>?"
//   inter    = 0x20-0x2f
//   final    = 0x40-0x7e
//
// A CSI or SS3 sequence is read whole, up to its final byte, whatever it
// means; one that is not in the tables below is ignored. A byte that cannot
// stand where it comes (a control byte, ESC, DEL, a byte above 0x7f) breaks
// the sequence off: the sequence is ignored and the byte is a key of its own.
// A sequence cut off by a pause longer than the gap is ignored, and what
// follows the pause comes as keys of its own.
//
//   CSI, no parameters:   C Right, D Left, H Home, F End
//   CSI n ~:              1 and 7 Home, 4 and 8 End, 2 Ins, 3 Del
//   SS3, no parameters:   C Right, D Left, H Home, F End (cursor keys in
//                         application mode), and the keypad in application
//                         mode: p-y the digits 0-9, n ".", k "+", m "-",
//                         j "*", o "/", X "=", M Enter
//
// Anything with parameters the tables do not give (Ctrl-Right ESC [ 1 ; 5 C,
// Shift-F1 ESC O 2 P or ESC O 1 ; 2 P, F5 ESC [ 1 5 ~, the paste brackets
// ESC [ 2 0 0 ~) is ignored.
//
// ESC and a key within the gap is what a person who pressed Esc and then
// the key meant: tmux holds a lone ESC for its escape-time (500 ms unless
// set otherwise) and sends it together with the next key, so "Esc, 9" at
// typing speed arrives as ESC 9 in one read. Alt (meta) keys arrive in the
// same form (Alt-x as ESC x) and so act as Esc and the key; only ESC CR and
// ESC LF (Alt-Enter) are one key.
//
// Single bytes: CR and LF Enter, BS (0x08) and DEL (0x7f) Backspace, HT Tab,
// ETX (Ctrl-C) the break key, FS (Ctrl-\) Quit, 0x20-0x7e themselves; the
// other control bytes are ignored (Ctrl-Z does not arrive: the terminal
// stops the program on it). A byte above 0x7f starts a UTF-8 character, read whole
// (an 8-bit character set's letter is one byte): Foreign.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "console/byte_io.h"
#include "console/key.h"

namespace morvik {

class KeyDecoder final : public KeySource {
  public:
    // How long the bytes of one escape sequence may lie apart. An Esc with
    // nothing after it within this time is the Esc key itself.
    static constexpr std::chrono::milliseconds kSequenceGap{50};

    explicit KeyDecoder(ByteSource& source) : source_(source) {}

    Key next() override;
    std::optional<Key> arrived() override;
    std::optional<Key> arrivedWithin(std::chrono::milliseconds limit) override;
    // Forgets a byte read ahead of the key just decoded.
    void discard() { pending_.reset(); }

  private:
    // A CSI or SS3 sequence read up to its final byte.
    struct Sequence {
        // Only short parameters are kept; plain is false when they were
        // longer or intermediate bytes came.
        std::array<char, 4> parameterBytes{};
        std::size_t length = 0;
        bool plain = true;
        unsigned char final = 0;

        [[nodiscard]] std::string_view parameters() const {
            return {parameterBytes.data(), length};
        }
    };

    ByteRead read(std::chrono::milliseconds limit);
    Key keyFrom(ByteRead first);
    Key afterEscape();
    Key controlSequence();
    Key singleShift();
    // The rest of a sequence from its first byte after the introducer;
    // nothing when a pause or a stray byte cut it off.
    std::optional<Sequence> sequenceFrom(ByteRead part);
    Key foreignCharacter(unsigned char lead);

    ByteSource& source_;
    // A byte that turned out not to belong to the key before it.
    std::optional<unsigned char> pending_;
};

}  // namespace morvik
