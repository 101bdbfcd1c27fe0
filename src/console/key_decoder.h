// Turns the bytes a terminal sends into keys.
#pragma once

#include <chrono>
#include <optional>

#include "console/byte_source.h"
#include "console/key.h"
#include "console/key_source.h"

namespace morvik {

class KeyDecoder final : public KeySource {
  public:
    // How long the bytes of one escape sequence may lie apart. An Esc with
    // nothing after it within this time is the Esc key itself.
    static constexpr std::chrono::milliseconds kSequenceGap{50};

    explicit KeyDecoder(ByteSource& source) : source_(source) {}

    Key next() override;
    // Forgets a byte read ahead of the key just decoded.
    void discard() { pending_.reset(); }

  private:
    ByteRead read(std::chrono::milliseconds limit);
    Key afterEscape();
    Key controlSequence();
    Key shiftedSequence();
    Key foreignCharacter(unsigned char lead);

    ByteSource& source_;
    // A byte that turned out not to belong to the key before it.
    std::optional<unsigned char> pending_;
};

}  // namespace morvik
