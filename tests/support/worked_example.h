// TNC.INI as the setup writes it for COM2 at 1200 baud, N, 8, 1: 344 bytes.
#pragma once

#include <string_view>

namespace morvik::test {

inline constexpr std::string_view kWorkedExampleSettingsFile =
    "2       <=== COM PORT (1,2,3,4)\r\n"
    "1200    <=== BAUD RATE (300,1200,2400,4800,9600)\r\n"
    "N       <=== PARITY (N,E,O)\r\n"
    "8       <=== DATA BITS (7,8)\r\n"
    "1       <=== STOP BITS (0,1)\r\n"
    "\r\r\r\n"
    "EDIT THIS FILE TO MATCH YOUR TNC SETTINGS.\r\n"
    "IF FILE IS CORRUPT, DELETE IT AND Morvik WILL CREATE ANOTHER.\r\n"
    "FOR MORE INFORMATION REFER TO THE DOCUMENTATION IN TNC.DOC.\r\n";

}  // namespace morvik::test
