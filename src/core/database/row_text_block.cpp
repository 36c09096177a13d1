/*
 * Turns a row's UTF-8 texts into QStrings that point into a shared, reference-counted UTF-16
 * block. add and addTail queue up to kMaxTexts texts with their targets. build then makes each
 * non-ASCII text on its own, lays out the ASCII ones one after the other, widens them into the
 * current block (starting a new one when the rest is too small), and gives each target its own
 * reference. The reader holds one reference of its own to the current block, dropped when a new
 * block starts or the reader goes.
 */
#include "core/database/row_text_block.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// ORs all the bytes together, eight at a time and then the rest. The text is ASCII exactly when no
// byte has its top bit set; an empty text counts as ASCII.
bool isAscii(QByteArrayView bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    std::uint64_t any = 0;
    for (; end - at >= 8; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        any |= word;
    }
    for (; at < end; ++at) {
        any |= static_cast<unsigned char>(*at);
    }
    return (any & 0x8080808080808080ULL) == 0;
}

// ASCII bytes to UTF-16 and a terminating zero; written so that the compiler can vectorise it.
void widen(QByteArrayView ascii, char16_t* __restrict out) {
    const auto* __restrict in = reinterpret_cast<const unsigned char*>(ascii.data());
    const qsizetype size = ascii.size();
    for (qsizetype i = 0; i < size; ++i) {
        out[i] = in[i];
    }
    out[size] = u'\0';
}

} // namespace

RowTextBlock::~RowTextBlock() {
    releaseBlock();
}

// Drops only this reader's reference. Strings already built keep the block alive, and the last of
// them frees it.
void RowTextBlock::releaseBlock() {
    if (block_ != nullptr && !block_->deref()) {
        QTypedArrayData<char16_t>::deallocate(block_);
    }
    block_ = nullptr;
    blockCharacters_ = nullptr;
    blockUsed_ = 0;
    blockCapacity_ = 0;
}

// A row needing more than kBlockCharacters gets a block of exactly its size; otherwise the
// standard size lets later rows share it. The new allocation's single reference becomes the
// reader's own.
void RowTextBlock::startBlock(qsizetype characters) {
    releaseBlock();
    const qsizetype capacity = std::max(characters, kBlockCharacters);
    auto [header, data] = QTypedArrayData<char16_t>::allocate(capacity);
    Q_CHECK_PTR(header);
    // This reader's own reference, so that the block stays while rows are still put into it.
    block_ = header;
    blockCharacters_ = data;
    blockCapacity_ = capacity;
}

int RowTextBlock::add(QByteArrayView utf8, QString* target) {
    return addTail(utf8, target, -1);
}

int RowTextBlock::addTail(QByteArrayView utf8, QString* target, int whole) {
    // whole must be an earlier index; -1, meaning none, also passes.
    Q_ASSERT(count_ < kMaxTexts && whole < count_);
    entries_[count_] = Entry{utf8, target, whole};
    return count_++;
}

void RowTextBlock::build() {
    qsizetype total = 0;
    int strings = 0;
    for (int i = 0; i < count_; ++i) {
        Entry& entry = entries_[i];
        if (!isAscii(entry.utf8)) {
            *entry.target = QString::fromUtf8(entry.utf8);
            continue;
        }
        entry.inBlock = true;
        ++strings;
        if (entry.whole >= 0) {
            const Entry& whole = entries_[entry.whole];
            // Shares only with a whole that is in the block and has its own characters, since only
            // such a text owns its terminating zero. For example, whole "ABC123" at offset 0 and
            // tail "123" give offset 0 + 6 - 3 = 3.
            if (whole.inBlock && whole.whole < 0 && whole.utf8.endsWith(entry.utf8)) {
                // Ends where the whole text ends, so its terminating zero serves both.
                entry.offset = whole.offset + whole.utf8.size() - entry.utf8.size();
                continue;
            }
            // Falls back to a copy of its own. From here on, whole >= 0 marks only shared tails,
            // which need no widening.
            entry.whole = -1;
        }
        entry.offset = total;
        // One extra character for each text's terminating zero.
        total += entry.utf8.size() + 1;
    }
    if (strings > 0) {
        // The rest of the old block is left unused; strings already in it still hold it.
        if (blockCapacity_ - blockUsed_ < total) {
            startBlock(total);
        }
        char16_t* const characters = blockCharacters_ + blockUsed_;
        blockUsed_ += total;
        for (int i = 0; i < count_; ++i) {
            const Entry& entry = entries_[i];
            if (!entry.inBlock || entry.whole >= 0) {
                continue;
            }
            widen(entry.utf8, characters + entry.offset);
        }
        for (int i = 0; i < count_; ++i) {
            const Entry& entry = entries_[i];
            if (entry.inBlock) {
                // One reference for each QString, which it gives back when it is released or
                // detaches.
                block_->ref();
                *entry.target = QString(
                    QString::DataPointer(block_, characters + entry.offset, entry.utf8.size()));
            }
        }
    }
    // The block and its unused remainder carry over to the next row.
    count_ = 0;
}
