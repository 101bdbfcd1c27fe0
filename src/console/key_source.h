// Where keys come from: decoded terminal bytes here, console key events on
// another kind of console.
#pragma once

#include "console/key.h"

namespace morvik {

class KeySource {
  public:
    virtual ~KeySource() = default;
    // Waits as long as it takes for the next key; Ended when no more come.
    virtual Key next() = 0;
};

}  // namespace morvik
