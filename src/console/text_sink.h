// Somewhere bytes for the screen go.
#pragma once

#include <string_view>

namespace morvik {

class TextSink {
  public:
    virtual ~TextSink() = default;
    virtual void put(std::string_view bytes) = 0;
};

}  // namespace morvik
