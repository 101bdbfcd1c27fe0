// MORVIK.BAT's reader over arbitrary bytes, and the writer's file read back.
// Besides the sanitizers' checks, every input must keep these properties:
// - the bytes are refused or read, in any century the stamp is read in;
// - a refusal's text holds only printable ASCII and stays short, whatever
//   the file holds;
// - a file that is read is four CR LF lines whose fourth is exactly
//   "ECHO ", the DAY line the program sends (without its CR LF), " > COM",
//   the port of line 3 and ":": what morvik-send sends is what the command
//   interpreter would, and no other byte;
// - its COM port, speed, parity, data bits and stop bits are ones MODE
//   takes, and its stamp twelve digits;
// - the file the writer makes from settings and a stamp taken from the
//   bytes is read back with those very settings and stamp.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "command_file/command_file_reader.h"
#include "command_file/command_file_writer.h"
#include "property_check.h"
#include "settings/port_choices.h"

namespace morvik {
namespace {

bool digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

void readAny(std::string_view bytes, int year) {
    const Result<CommandOrder> reading = readCommandText(bytes, year);
    if (!reading) {
        const std::string text = reading.failure().text();
        check(printableAscii(text), "a refusal shows only printable ASCII");
        check(text.size() < 600, "a refusal stays short, however long the field");
        return;
    }
    const CommandOrder& order = *reading;
    check(order.comNumber >= 1 && order.comNumber <= 9, "the COM port is 1 to 9");
    const LineSettings& s = order.settings;
    check(
        s.speed == 300 || s.speed == 1200 || s.speed == 2400 || s.speed == 4800 || s.speed == 9600,
        "the speed is one of the setup's");
    check(s.dataBits == 7 || s.dataBits == 8, "7 or 8 data bits");
    check(s.stopBits == 1 || s.stopBits == 2, "1 or 2 stop bits");
    check(order.stamp.size() == 12 && digits(order.stamp), "the stamp is twelve digits");

    check(bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n", "the file ends in CR LF");
    std::size_t lineEnds = 0;
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
         at = bytes.find('\n', at + 1)) {
        check(at > 0 && bytes[at - 1] == '\r', "every LF follows a CR");
        ++lineEnds;
    }
    check(lineEnds == 4, "four lines");
    const std::string_view body = bytes.substr(0, bytes.size() - 2);
    const std::string_view fourth = body.substr(body.rfind('\n') + 1);
    const std::string sent = dayLine(order.stamp);
    const std::string echoed = "ECHO " + sent.substr(0, sent.size() - 2) + " > COM" +
                               std::to_string(order.comNumber) + ":";
    check(fourth == echoed, "the ECHO line sends exactly the DAY line");
}

void writeAndReadBack(FuzzedDataProvider& provider) {
    PortSettings settings;
    settings.comPort = std::to_string(provider.ConsumeIntegralInRange(1, 9));
    settings.baudRate = std::string(provider.PickValueInArray(kBaudRateChoices));
    settings.parity = std::string(provider.PickValueInArray(kParityChoices));
    settings.dataBits = std::string(provider.PickValueInArray(kDataBitsChoices));
    settings.stopBits = provider.ConsumeBool() ? "1" : "2";
    // A stamp of a real date: days up to 28 exist in every month.
    std::array<char, 16> stamp{};
    std::snprintf(stamp.data(), stamp.size(), "%02d%02d%02d%02d%02d%02d",
                  provider.ConsumeIntegralInRange(0, 99), provider.ConsumeIntegralInRange(1, 12),
                  provider.ConsumeIntegralInRange(1, 28), provider.ConsumeIntegralInRange(0, 23),
                  provider.ConsumeIntegralInRange(0, 59), provider.ConsumeIntegralInRange(1, 60));
    const std::string file = commandFileText(settings, stamp.data());
    const Result<CommandOrder> reading = readCommandText(file, 2026);
    check(static_cast<bool>(reading), "the writer's file is read");
    check(std::to_string(reading->comNumber) == settings.comPort, "the COM port comes back");
    check(std::to_string(reading->settings.speed) == settings.baudRate, "the speed comes back");
    check(std::to_string(reading->settings.dataBits) == settings.dataBits &&
              std::to_string(reading->settings.stopBits) == settings.stopBits,
          "the data and stop bits come back");
    check(
        settingsText(reading->settings).substr(settings.baudRate.size() + 1, 1) == settings.parity,
        "the parity comes back");
    check(reading->stamp == stamp.data(), "the stamp comes back");
}

}  // namespace
}  // namespace morvik

// The name is libFuzzer's.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
    using namespace morvik;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The year the stamp is read in, from the last byte: 1970 to 2225.
    const int year = 1970 + (size > 0 ? data[size - 1] : 0);
    readAny(bytes, year);
    FuzzedDataProvider provider(data, size);
    writeAndReadBack(provider);
    return 0;
}
