/*
 * Feeds scripted bytes to a KeyDecoder and compares the keys that come out. The bytes come in
 * bursts, and the edge between two bursts stands for a pause in the input, which is what tells a
 * lone Esc from the start of a sequence. Most tests are tables of cases that go through check,
 * which decodes a script to its end with keysOf and compares the whole list of keys. The last
 * tests call next, arrived and discard themselves, because they depend on what happens between two
 * calls.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "support/byte_script.h"

namespace morvik {
namespace {

constexpr Key character(char c) {
    return Key{KeyKind::Character, c};
}

constexpr Key kLeft{KeyKind::Left};
constexpr Key kRight{KeyKind::Right};
constexpr Key kHome{KeyKind::Home};
constexpr Key kEnd{KeyKind::End};
constexpr Key kInsert{KeyKind::Insert};
constexpr Key kDelete{KeyKind::Delete};
constexpr Key kBackspace{KeyKind::Backspace};
constexpr Key kTab{KeyKind::Tab};
constexpr Key kEnter{KeyKind::Enter};
constexpr Key kEscape{KeyKind::Escape};
constexpr Key kBreak{KeyKind::Break};
constexpr Key kForeign{KeyKind::Foreign};
constexpr Key kIgnored{KeyKind::Ignored};
constexpr Key kEnded{KeyKind::Ended};

// Gives failures a readable form: a typed character in quotes, another key as the number of its
// kind.
std::string describe(const Key& k) {
    if (k.kind == KeyKind::Character) {
        return std::string("'") + k.character + "'";
    }
    return "kind " + std::to_string(static_cast<int>(k.kind));
}

// Decodes until the input ends; the Ended key is included.
std::vector<Key> keysOf(std::vector<std::string> bursts) {
    test::ByteScript input(std::move(bursts));
    KeyDecoder decoder(input);
    std::vector<Key> keys;
    // The bound keeps a decoder that fails to give Ended from hanging the test: the loop stops at
    // 100 keys, and the comparison in check then fails. A case therefore has to stay below 100
    // keys, Ended included.
    while (keys.size() < 100) {
        keys.push_back(decoder.next());
        if (keys.back().kind == KeyKind::Ended) {
            break;
        }
    }
    return keys;
}

struct Case {
    const char* name;
    std::vector<std::string> bursts;
    std::vector<Key> keys;  // before the Ended key
};

// Adds the Ended key that the tables leave out. Since whole lists are compared, a case also fails
// when the decoder gives a key too many, for example when the tail of a sequence leaks out as
// characters.
void check(const Case& c) {
    std::vector<Key> expected = c.keys;
    expected.push_back(kEnded);
    const std::vector<Key> actual = keysOf(c.bursts);
    std::string shown;
    for (const Key& k : actual) {
        shown += describe(k) + " ";
    }
    EXPECT_EQ(actual, expected) << c.name << ": got " << shown;
}

// One editing key has several encodings, and each must give the same key. The last row puts
// sequences back to back in one burst, so the decoder has to find the end of each from its bytes
// alone, without the help of a pause.
TEST(KeyDecoder, DecodesEveryFormOfTheEditingKeys) {
    const Case cases[] = {
        {"Right", {"\x1b[C"}, {kRight}},
        {"Left", {"\x1b[D"}, {kLeft}},
        {"Right, keypad", {"\x1bOC"}, {kRight}},
        {"Left, keypad", {"\x1bOD"}, {kLeft}},
        {"Home ESC[H", {"\x1b[H"}, {kHome}},
        {"Home ESC[1~", {"\x1b[1~"}, {kHome}},
        {"Home ESC[7~", {"\x1b[7~"}, {kHome}},
        {"Home ESC O H", {"\x1bOH"}, {kHome}},
        {"End ESC[F", {"\x1b[F"}, {kEnd}},
        {"End ESC[4~", {"\x1b[4~"}, {kEnd}},
        {"End ESC[8~", {"\x1b[8~"}, {kEnd}},
        {"End ESC O F", {"\x1bOF"}, {kEnd}},
        {"Ins", {"\x1b[2~"}, {kInsert}},
        {"Del", {"\x1b[3~"}, {kDelete}},
        {"Backspace 0x7f", {"\x7f"}, {kBackspace}},
        {"Backspace 0x08", {"\x08"}, {kBackspace}},
        {"Tab", {"\t"}, {kTab}},
        {"Enter CR", {"\r"}, {kEnter}},
        {"Enter LF", {"\n"}, {kEnter}},
        {"Ctrl-C", {"\x03"}, {kBreak}},
        {"sequences back to back",
         {"\x1b[D\x1b[3~\x1bOHx\x1b[C"},
         {kLeft, kDelete, kHome, character('x'), kRight}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(KeyDecoder, PassesPrintableCharactersAndIgnoresOtherControlBytes) {
    // The control bytes are built with an explicit length of 5 because the third one is NUL:
    // without the length the string would end after two bytes, and neither 0x1f nor q would be
    // tested.
    const Case cases[] = {
        {"printable",
         {" aZ~9"},
         {character(' '), character('a'), character('Z'), character('~'), character('9')}},
        {"typed one by one", {"a", "b", "c"}, {character('a'), character('b'), character('c')}},
        {"other control bytes",
         {std::string("\x01\x1a\x00\x1fq", 5)},
         {kIgnored, kIgnored, kIgnored, kIgnored, character('q')}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(KeyDecoder, TellsALoneEscFromASequenceByThePauseAfterIt) {
    // Only the burst edge differs between ESC, pause, [C, which gives Escape and two characters,
    // and the same three bytes in one burst, which give Right. In ESC ESC [ C the first ESC is a
    // key of its own and the second begins the sequence.
    const Case cases[] = {
        {"Esc, then a letter later", {"\x1b", "a"}, {kEscape, character('a')}},
        {"Esc, then [C later", {"\x1b", "[C"}, {kEscape, character('['), character('C')}},
        {"Esc as the last key", {"\x1b"}, {kEscape}},
        {"Esc Esc", {"\x1b\x1b", "x"}, {kEscape, kEscape, character('x')}},
        {"Esc before a sequence", {"\x1b\x1b[C"}, {kEscape, kRight}},
        {"Esc and DEL at once", {"\x1b\x7f"}, {kEscape, kBackspace}},
        {"Esc and Tab at once", {"\x1b\t"}, {kEscape, kTab}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// ESC and a key at once: Esc typed before the key, held back by tmux until
// the key came, or Alt and the key. Either way the Esc key and then the key,
// but for Enter.
TEST(KeyDecoder, TakesEscAndAKeyAtOnceAsEscThenTheKey) {
    // ESC with CR or LF gives one Ignored key, so neither an Escape nor an Enter comes out of it.
    // ESC O followed by a pause is Ignored too, and not Escape and a letter, because O also begins
    // the keypad sequences. The 9 is a literal of its own since a hex escape takes in all the hex
    // digits that follow it.
    const Case cases[] = {
        {"Esc, 9",
         {"\x1b"
          "9"},
         {kEscape, character('9')}},
        {"Alt-x", {"\x1bx"}, {kEscape, character('x')}},
        {"Alt-space", {"\x1b "}, {kEscape, character(' ')}},
        {"Alt-~", {"\x1b~"}, {kEscape, character('~')}},
        {"Alt-x, then a letter", {"\x1bxy"}, {kEscape, character('x'), character('y')}},
        {"Alt-x twice", {"\x1bx\x1bx"}, {kEscape, character('x'), kEscape, character('x')}},
        {"Esc, then Alt-x", {"\x1b\x1bx"}, {kEscape, kEscape, character('x')}},
        {"Alt-Backspace", {"\x1b\x7f"}, {kEscape, kBackspace}},
        {"Esc, BS", {"\x1b\b"}, {kEscape, kBackspace}},
        {"Alt-Enter, CR", {"\x1b\r"}, {kIgnored}},
        {"Alt-Enter, LF", {"\x1b\n", "a"}, {kIgnored, character('a')}},
        {"Alt-Shift-O, alone", {"\x1bO", "a"}, {kIgnored, character('a')}},
        {"Ctrl-\\", {"a\x1c"}, {character('a'), Key{KeyKind::Quit}}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(KeyDecoder, DecodesTheKeypadInApplicationMode) {
    std::vector<Key> digits;
    std::string digitBytes;
    // The application keypad sends p to y for 0 to 9, so r, two after p, becomes '2'. The ten
    // sequences are joined into one burst and have to be told apart without pauses.
    for (char letter = 'p'; letter <= 'y'; ++letter) {
        digitBytes += std::string("\x1bO") + letter;
        digits.push_back(character(static_cast<char>('0' + (letter - 'p'))));
    }
    // A parameter turns a keypad key into an unknown one: ESC O 5 p is swallowed and does not type
    // 0. The letter p means a digit only after ESC O, so ESC [ p is swallowed as well.
    const Case cases[] = {
        {"digits 0-9", {digitBytes}, digits},
        {"point", {"\x1bOn"}, {character('.')}},
        {"plus", {"\x1bOk"}, {character('+')}},
        {"minus", {"\x1bOm"}, {character('-')}},
        {"times", {"\x1bOj"}, {character('*')}},
        {"divide", {"\x1bOo"}, {character('/')}},
        {"equals", {"\x1bOX"}, {character('=')}},
        {"Enter", {"\x1bOM"}, {kEnter}},
        {"a modified keypad key", {"\x1bO5pa"}, {kIgnored, character('a')}},
        {"not the keypad in CSI form", {"\x1b[pa"}, {kIgnored, character('a')}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(KeyDecoder, SwallowsUnknownSequencesWhole) {
    // The a after a sequence is a probe. If decoding stopped too early, leftover bytes would
    // appear before it as characters; if it went on too long, the a would be missing. A sequence
    // that is cut off still costs one Ignored key, and what comes after the pause is plain text.
    // Enter, Ctrl-C or ESC inside a sequence breaks it and is then decoded itself, so ESC [ 1 CR
    // gives Ignored and Enter, and the Enter is not lost.
    const Case cases[] = {
        {"Ctrl-Right", {"\x1b[1;5Ca"}, {kIgnored, character('a')}},
        {"F5", {"\x1b[15~a"}, {kIgnored, character('a')}},
        {"F1, keypad form", {"\x1bOPa"}, {kIgnored, character('a')}},
        {"F1, Linux console", {"\x1b[[Aa"}, {kIgnored, character('a')}},
        {"Linux console key cut off", {"\x1b[[", "a"}, {kIgnored, character('a')}},
        {"Shift-Tab", {"\x1b[Za"}, {kIgnored, character('a')}},
        {"paste brackets",
         {"\x1b[200~xy\x1b[201~"},
         {kIgnored, character('x'), character('y'), kIgnored}},
        {"private parameter", {"\x1b[?25ha"}, {kIgnored, character('a')}},
        {"a number on an arrow", {"\x1b[2Ca"}, {kIgnored, character('a')}},
        {"long parameters", {"\x1b[1234567890123~a"}, {kIgnored, character('a')}},
        {"intermediate byte", {"\x1b[1 qa"}, {kIgnored, character('a')}},
        {"unknown number", {"\x1b[9~a"}, {kIgnored, character('a')}},
        {"cut off by a pause", {"\x1b[1", "~x"}, {kIgnored, character('~'), character('x')}},
        {"cut off by the end", {"\x1b["}, {kIgnored}},
        {"keypad cut off", {"\x1bO"}, {kIgnored}},
        {"broken by Enter", {"\x1b[1\r"}, {kIgnored, kEnter}},
        {"broken by Ctrl-C", {"\x1b[\x03"}, {kIgnored, kBreak}},
        {"keypad broken by Esc", {"\x1bO\x1b[D"}, {kIgnored, kLeft}},
        {"Shift-F1, SS3 with a parameter", {"\x1bO2Pa"}, {kIgnored, character('a')}},
        {"Ctrl-Right, SS3 with a parameter", {"\x1bO5Ca"}, {kIgnored, character('a')}},
        {"modified F1, SS3 with parameters", {"\x1bO1;2Pa"}, {kIgnored, character('a')}},
        {"SS3 with a private parameter", {"\x1bO?5Da"}, {kIgnored, character('a')}},
        {"SS3 with an intermediate byte", {"\x1bO Ca"}, {kIgnored, character('a')}},
        {"SS3 cut off by a pause",
         {"\x1bO1", ";2P"},
         {kIgnored, character(';'), character('2'), character('P')}},
        {"SS3 broken by Enter", {"\x1bO2\r"}, {kIgnored, kEnter}},
        {"SS3 parameters broken by Esc", {"\x1bO1;\x1b[D"}, {kIgnored, kLeft}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(KeyDecoder, MakesOneForeignKeyOfEachCharacterBeyondAscii) {
    // The count goes by characters, not bytes: the three bytes of the euro sign give one Foreign
    // key. The byte 0xe9 alone could lead a three-byte UTF-8 character, but a is no continuation
    // byte, so the decoder gives Foreign and keeps the a. A pause also ends an unfinished
    // character, which is why 0xe9, pause, 0xa9 gives two keys.
    const Case cases[] = {
        {"e acute, UTF-8", {"\xc3\xa9"}, {kForeign}},
        {"euro sign, UTF-8",
         {"\xe2\x82\xac"
          "a"},
         {kForeign, character('a')}},
        {"four bytes", {"\xf0\x9f\x98\x80"}, {kForeign}},
        {"two characters", {"\xc3\xa9\xc3\xa8"}, {kForeign, kForeign}},
        {"8-bit e acute",
         {"\xe9"
          "a"},
         {kForeign, character('a')}},
        {"8-bit, then a pause", {"\xe9", "\xa9"}, {kForeign, kForeign}},
        {"stray continuation byte",
         {"\x80"
          "b"},
         {kForeign, character('b')}},
        {"lead byte broken by Enter", {"\xe2\x82\r"}, {kForeign, kEnter}},
        {"0xff", {"\xff"}, {kForeign}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(KeyDecoder, KeepsGivingEndedOnceTheInputHasEnded) {
    test::ByteScript input({"a"});
    KeyDecoder decoder(input);
    EXPECT_EQ(decoder.next(), character('a'));
    EXPECT_EQ(decoder.next(), kEnded);
    // The end is a lasting state: a caller that asks again gets Ended again and is not left
    // waiting.
    EXPECT_EQ(decoder.next(), kEnded);
}

TEST(KeyDecoder, GivesTheKeysThatHaveArrivedWithoutWaiting) {
    test::ByteScript input({"ab\x1b[D\x1bOq", "c"});
    KeyDecoder decoder(input);
    // The whole first burst can be taken with arrived, sequences included: ESC [ D is Left and ESC
    // O q is the keypad 1.
    EXPECT_EQ(decoder.arrived(), character('a'));
    EXPECT_EQ(decoder.arrived(), character('b'));
    EXPECT_EQ(decoder.arrived(), kLeft);
    EXPECT_EQ(decoder.arrived(), character('1'));
    EXPECT_EQ(decoder.arrived(), std::nullopt);  // the pause before "c"
    // Only next crosses the pause. The nullopt before it meant that nothing was there yet, not
    // that the input was over.
    EXPECT_EQ(decoder.next(), character('c'));
    // At the end of the input arrived gives Ended and not nullopt, so a caller can tell the end
    // from a pause.
    EXPECT_EQ(decoder.arrived(), kEnded);
}

TEST(KeyDecoder, DiscardForgetsAByteReadAhead) {
    test::ByteScript input({"\x1b\x7f", "r"});
    KeyDecoder decoder(input);
    EXPECT_EQ(decoder.next(), kEscape);  // DEL was read with it
    // To see that the ESC stood alone the decoder had to read the byte after it, which it holds
    // for the following call. Without the discard the next key would be Backspace; the r still
    // waits in its own burst and is not lost.
    decoder.discard();
    EXPECT_EQ(decoder.next(), character('r'));
}

}  // namespace
}  // namespace morvik
