#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>

// Makes the texts of one row into QStrings that share one allocation. A list of 100000 rows holds
// over half a million short texts; one allocation a row instead of one a text saves most of the
// time spent allocating and a fifth of the list's memory. Each QString holds its own reference to
// the block, so they behave as any other QString: a change detaches only the changed one, and the
// block is freed with the last of them.
//
// Texts that are not plain ASCII are made one by one by QString::fromUtf8, so every text reads
// exactly as QString::fromUtf8 reads it.
class RowTextBlock {
public:
    static constexpr int kMaxTexts = 16;

    // The bytes must stay valid until build(). Returns the text's index.
    int add(QByteArrayView utf8, QString* target);
    // As add(), but when the text is the end of the text at `whole` (an earlier index) it uses
    // that text's characters instead of its own copy.
    int addTail(QByteArrayView utf8, QString* target, int whole);
    // Makes the strings and empties the block for the next row.
    void build();

private:
    struct Entry {
        QByteArrayView utf8;
        QString* target = nullptr;
        int whole = -1;
        bool inBlock = false;
        qsizetype offset = 0;
    };

    std::array<Entry, kMaxTexts> entries_;
    int count_ = 0;
};
