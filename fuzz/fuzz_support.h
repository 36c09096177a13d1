#pragma once

// What every fuzz target shares: a broken rule stops the run where the fuzzer sees it, and the
// input as the text a reader of stored files gets.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline QString fuzzInputText(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}
