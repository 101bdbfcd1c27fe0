// The terminal's raw mode for reading single keys, and the signals that must
// not leave the terminal raw.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "signals/ending_signals_posix.h"

namespace morvik {

// While one of these lives, a signal that ends the run (every one of
// endingSignals()) writes the farewell bytes (at most 15) to fd first, so
// the terminal gets its own colour back however the run ends. A stop with
// the terminal's own settings (below) writes the farewell too, and the
// return bytes once continued. Only one may live at a time.
class SignalFarewell {
  public:
    SignalFarewell(int fd, std::string_view farewell);
    ~SignalFarewell();
    SignalFarewell(const SignalFarewell&) = delete;
    SignalFarewell& operator=(const SignalFarewell&) = delete;

    // What is written when the program is continued after a stop (at most
    // 15 bytes): the colour the text has now.
    void setReturn(std::string_view bytes);

  private:
    std::optional<EndingSignalRestorer> restorer_;
};

// While one of these lives, the terminal sends every key at once, without
// echo; of the keys that signal, only the one that suspends (Ctrl-Z) does,
// while Ctrl-C and Ctrl-\ arrive as keys.
// The settings it found come back when it ends and on every signal that ends
// the run (endingSignals()), so no end of the run leaves the terminal raw;
// then a living SignalFarewell writes its farewell and the signal takes its
// usual course. SIGTSTP, SIGTTIN and SIGTTOU stop the program with the settings it
// found (and the farewell written); continued in the foreground, it has the
// raw settings again (and the return bytes written), and every continue is
// noted for the reader of notices(). Where no shell could continue the
// program (its process group is orphaned), it does not stop: Ctrl-Z rings
// the bell instead. While stops are deferred, SIGTSTP is only noted for the
// reader of notices(), which then stops with stop(). A signal ignored when
// it starts stays ignored. Only one may live at a time.
//
// Lines: the terminal's own line editing, with echo, instead of raw keys;
// Ctrl-C ends the line at once as a byte of it (not a signal), Ctrl-\ is
// no signal, Ctrl-Z suspends and leaves the line typed so far in place
// (NOFLSH), for takeTypedLine.
class RawMode {
  public:
    enum class Input { Keys, Lines };

    explicit RawMode(int fd, Input input = Input::Keys);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Puts the settings back now, early.
    void restore();

    // While this lives, a change of the window's size (SIGWINCH) and a
    // deferred stop make this descriptor readable; -1 when it cannot be
    // watched.
    [[nodiscard]] static int notices();
    struct Notices {
        bool resized = false;     // the window has changed
        bool stopWanted = false;  // SIGTSTP came while stops were deferred
        bool continued = false;   // the program was continued (SIGCONT)
    };
    // Reads the notices that came since the last call.
    static Notices takeNotices();

    // From now on SIGTSTP is only noted, until deferStops(false), which
    // stops at once when a noted stop has not been taken (or rings the bell
    // where the program may not stop).
    void deferStops(bool defer);
    // Stops the program with the settings it found, as SIGTSTP does, and
    // returns true once it is continued, raw again when in the foreground.
    // Only where a shell can continue it: false at once, without a stop,
    // where nothing could (the process group is orphaned).
    bool stop();
    // Something could continue the program after a stop: a shell with job
    // control is the parent of the program, in another process group of its
    // session.
    [[nodiscard]] static bool canBeContinued();
    // The program's process group is the terminal's foreground: only then
    // may it draw.
    [[nodiscard]] bool inForeground() const;
    // Lines: takes what has been typed of the line so far out of the
    // terminal, where a stop would leave it to the shell; give it back with
    // giveBackLine once continued.
    std::string takeTypedLine();
    // Gives typed bytes back to the terminal's line, as if typed again
    // (shown, and editable there); how many, as far as the system allows
    // (TIOCSTI may be refused).
    std::size_t giveBackLine(std::string_view bytes);
    // An answer the terminal owes (to a cursor or colour request) is due
    // until then at the latest; nothing: none is owed. A signal that ends
    // the run reads it first, so that it is neither echoed nor left for the
    // next program.
    static void replyOwedUntil(std::optional<std::chrono::steady_clock::time_point> due);
    // Stops until the program is brought to the foreground, as a read in
    // the background does; false where it cannot be stopped or the mode has
    // ended.
    bool waitForForeground();

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
    std::optional<EndingSignalRestorer> restorer_;
};

}  // namespace morvik
