// The five serial settings of the TNC link, kept as text exactly as typed or
// read: never converted, trimmed or case-folded.
#pragma once

#include <string>

namespace morvik {

struct PortSettings {
    std::string comPort = "4";
    std::string baudRate = "9600";
    std::string parity = "N";
    std::string dataBits = "8";
    std::string stopBits = "1";
};

}  // namespace morvik
