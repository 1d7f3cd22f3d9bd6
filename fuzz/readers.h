#pragma once

#include <cstddef>
#include <cstdint>

namespace skimbolt::fuzz {

// Each feeds one input to the program's readers of one kind of outside data and aborts when
// something that must hold for any input does not. Shared by the fuzzers and the test that
// replays the kept corpus.
void readConfiguration(const uint8_t* data, size_t size);
void readStatistics(const uint8_t* data, size_t size);
void readImport(const uint8_t* data, size_t size);
void readDevToolsReplies(const uint8_t* data, size_t size);

}  // namespace skimbolt::fuzz
