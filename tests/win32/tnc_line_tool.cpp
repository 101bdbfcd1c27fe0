// The conversation's line over a real COM port, for wine_send_test.sh: opens
// the port at 9600,N,8,1, sends the text and a CR, listens until nothing more comes
// for 300 ms (at most 5 s), sets the port to the second speed and prints
// what it heard.
//   morvik_tnc_line_tool PORT TEXT SPEED
// Output: "heard HEX" and "speed set", or the failure on standard error.
// Exit status 0, or 1 on a failure.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "serial/serial_line_win32.h"
#include "serial/tnc_line_win32.h"

int main(int argc, char* argv[]) {
    using namespace morvik::send;
    using namespace std::chrono_literals;
    if (argc != 4) {
        std::fputs("usage: morvik_tnc_line_tool PORT TEXT SPEED\n", stderr);
        return 1;
    }
    auto port = openComPort(argv[1], {9600, morvik::Parity::None, 8, 1}, nullptr);
    if (!port) {
        std::fprintf(stderr, "open: %s\n", port.failure().text().c_str());
        return 1;
    }
    const auto line = makeTncLine(**port);
    if (const TncSent sent = line->send(std::string(argv[2]) + "\r"); !sent.ok()) {
        std::fprintf(stderr, "send: %s\n", sent.failure ? sent.failure->text().c_str() : "stopped");
        return 1;
    }
    std::string heard;
    const auto end = line->now() + 5s;
    while (line->now() < end) {
        const TncRead read = line->read(line->now() + 300ms);
        if (read.failure || read.stopped) {
            std::fprintf(stderr, "read: %s\n",
                         read.failure ? read.failure->text().c_str() : "stopped");
            return 1;
        }
        if (read.bytes.empty()) {
            break;
        }
        heard += read.bytes;
    }
    std::printf("heard ");
    for (const char c : heard) {
        std::printf("%02x", static_cast<unsigned char>(c));
    }
    std::printf("\n");
    if (const morvik::Result<void> set = line->setSpeed(std::atoi(argv[3])); !set) {
        std::fprintf(stderr, "speed: %s\n", set.failure().text().c_str());
        return 1;
    }
    std::printf("speed set\n");
    return 0;
}
