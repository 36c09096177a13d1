#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>

// Makes the texts of rows into QStrings that share allocations: the rows read one after the other
// by one reader fill a block of some 32 KiB before the next is started. A list of 100000 rows
// holds over half a million short texts; a block for many rows instead of one a text saves most
// of the time spent allocating, a fifth of the list's memory, and lets several threads read at
// once without each growing its heap page by page. Each QString holds its own reference to its
// block, so they behave as any other QString: a change detaches only the changed one, and the
// block is freed with the last of them (a text kept after its list is gone keeps its block).
//
// Texts that are not plain ASCII are made one by one by QString::fromUtf8, so every text reads
// exactly as QString::fromUtf8 reads it.
class RowTextBlock {
public:
    static constexpr int kMaxTexts = 16;
    static constexpr qsizetype kBlockCharacters = 16384;

    RowTextBlock() = default;
    ~RowTextBlock();
    RowTextBlock(const RowTextBlock&) = delete;
    RowTextBlock& operator=(const RowTextBlock&) = delete;

    // The bytes must stay valid until build(). Returns the text's index.
    int add(QByteArrayView utf8, QString* target);
    // As add(), but when the text is the end of the text at `whole` (an earlier index) it uses
    // that text's characters instead of its own copy.
    int addTail(QByteArrayView utf8, QString* target, int whole);
    // Makes the strings of the row and gets ready for the next one.
    void build();

private:
    struct Entry {
        QByteArrayView utf8;
        QString* target = nullptr;
        int whole = -1;
        bool inBlock = false;
        qsizetype offset = 0;
    };

    void startBlock(qsizetype characters);
    void releaseBlock();

    std::array<Entry, kMaxTexts> entries_;
    int count_ = 0;
    QTypedArrayData<char16_t>* block_ = nullptr;
    char16_t* blockCharacters_ = nullptr;
    qsizetype blockUsed_ = 0;
    qsizetype blockCapacity_ = 0;
};
