/*
 * Swaps a standard handle of the process for a file or a pipe just while a piece of work runs,
 * then puts the old one back. A console made in that time keeps the substitute, so the TempOutput
 * or InputPipe must outlive it.
 */
#include "win32/console/standard_streams.h"

#include <gtest/gtest.h>

namespace morvik::test {

namespace {

void withStandardHandle(DWORD which, HANDLE handle, const std::function<void()>& work) {
    const HANDLE saved = ::GetStdHandle(which);
    ::SetStdHandle(which, handle);
    work();
    ::SetStdHandle(which, saved);
}

}  // namespace

// Needs folder_ to be declared before file_, since the path comes from it.
TempOutput::TempOutput()
    : file_(::CreateFileA(folder_.file("OUTPUT.TXT").c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(file_, INVALID_HANDLE_VALUE);
}

TempOutput::~TempOutput() {
    ::CloseHandle(file_);
}

void TempOutput::asStandardOutput(const std::function<void()>& work) const {
    withStandardHandle(STD_OUTPUT_HANDLE, file_, work);
}

std::string TempOutput::bytes() const {
    return folder_.read("OUTPUT.TXT").value_or("missing");
}

InputPipe::InputPipe(std::string_view bytes) {
    HANDLE write = nullptr;
    // The bytes are written before anyone reads, so they must fit into the pipe's buffer. Closing
    // the write end afterwards is what lets the reader meet the end of input.
    EXPECT_TRUE(::CreatePipe(&read_, &write, nullptr, 0));
    DWORD written = 0;
    EXPECT_TRUE(
        ::WriteFile(write, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ::CloseHandle(write);
}

InputPipe::~InputPipe() {
    ::CloseHandle(read_);
}

void InputPipe::asStandardInput(const std::function<void()>& work) const {
    withStandardHandle(STD_INPUT_HANDLE, read_, work);
}

}  // namespace morvik::test
