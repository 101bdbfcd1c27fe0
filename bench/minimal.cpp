// bench/minimal.c's work in C++, through the C++ runtime as morvik uses it:
// the settings read with an ifstream, the clock from std::chrono, the four
// lines written with an ofstream to a temporary file renamed over
// MORVIK.BAT, the banner and the command through std::cout. The yardstick
// for what the C++ runtime costs at start; none of the checks a real run does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

int main() {
    const std::size_t keep[5] = {1, 4, 1, 1, 1};
    std::string settings[5];
    std::ifstream in("TNC.INI", std::ios::binary);
    for (int i = 0; i < 5; ++i) {
        std::string line;
        if (!std::getline(in, line)) {
            return 1;
        }
        std::string value = line.substr(0, line.find_first_of("\r\n"));
        value.resize(std::min(value.size(), keep[i]));
        while (!value.empty() && value.back() == ' ') {
            value.pop_back();
        }
        settings[i] = value;
    }

    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::round<std::chrono::seconds>(now) + std::chrono::seconds(1);
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d", local.tm_year % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

    const std::string temporary = "MORVIK.BAT." + std::to_string(getpid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM" << settings[0] << ": " << settings[1] << ','
            << settings[2] << ',' << settings[3] << ',' << settings[4] << " > NUL\r\n"
            << "ECHO \b\b\b\b\bDAY " << stamp << " > COM" << settings[0] << ":\r\n";
        out.close();
        if (!out || std::rename(temporary.c_str(), "MORVIK.BAT") != 0) {
            return 1;
        }
    }
    std::cout << "\r\nMorvik Time Set Utility\r\nBy Quendrel  Ver " MORVIK_VERSION_TEXT "\r\n"
              << "Sending Command:  DAY " << stamp << "\r\n\r\n";
    return 0;
}
