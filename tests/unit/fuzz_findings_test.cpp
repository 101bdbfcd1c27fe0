// Inputs that the fuzz targets (fuzz/) found to break a property, kept so that
// the fault stays mended.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "run/failure.h"
#include "settings/text_line_reader.h"
#include "support/memory_directory.h"

namespace morvik {
namespace {

// settings_reader_fuzz: a line read past the byte bound that the reader was
// given, because the bound was never counted down.
TEST(FuzzFindingsTest, LineReaderStopsAtItsByteBound) {
    test::MemoryDirectory directory;
    directory.files["TNC.INI"] =
        "3\r\nO960\xf2"
        "07\r0\r\n";
    const std::unique_ptr<InputFile> file = directory.openForReading("TNC.INI");
    TextLineReader reader(*file, "TNC.INI", 9);
    EXPECT_EQ(reader.readTextLine(64), "3");
    EXPECT_EQ(reader.readTextLine(64),
              "O960\xf2"
              "0");
    EXPECT_THROW(reader.readTextLine(64), Failure);
}

}  // namespace
}  // namespace morvik
