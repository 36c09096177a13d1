#include "features/record/domain/overlay_text_fit.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Where the text may be cut: between whole letters with their marks, never inside one.
std::vector<qsizetype> cutPositions(const QString& text) {
    std::vector<qsizetype> positions;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        positions.push_back(at);
    }
    return positions;
}

QString withoutTrailingBlanks(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

bool fits(const OverlayTextMeasure& measure, OverlayFont font, const QString& text, int pixelSize,
          const TextRoom& room) {
    return measure.drawnWidthPx(font, text, pixelSize, room.borderPx) <= room.widthPx;
}

} // namespace

FittedText fitOverlayText(const OverlayTextMeasure& measure, OverlayFont font, const QString& text,
                          const TextRoom& room) {
    const int nominal = std::max(room.nominalPx, 1);
    const int smallest = std::clamp(room.smallestPx, 1, nominal);
    if (room.widthPx <= 0) {
        return {QString(), smallest};
    }
    const int nominalWidth = measure.drawnWidthPx(font, text, nominal, room.borderPx);
    if (nominalWidth <= room.widthPx) {
        return {text, nominal};
    }
    // Widths grow about in proportion to the size; hinting moves them a pixel or two either way,
    // so the estimate is only where the search starts.
    const double share = static_cast<double>(room.widthPx) / std::max(nominalWidth, 1);
    int size = std::clamp(static_cast<int>(nominal * share) + 2, smallest, nominal - 1);
    for (; size >= smallest; --size) {
        if (fits(measure, font, text, size, room)) {
            return {text, size};
        }
    }

    // The longest beginning that fits with the mark; widths grow with the length.
    const std::vector<qsizetype> positions = cutPositions(text);
    auto cut = [&](std::size_t count) {
        return withoutTrailingBlanks(count == 0 ? QString() : text.left(positions[count - 1])) +
               kTextCutMark;
    };
    std::size_t low = 0;
    std::size_t high = positions.size();
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (fits(measure, font, cut(middle), smallest, room)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    for (std::size_t count = low + 1; count-- > 0;) {
        if (fits(measure, font, cut(count), smallest, room)) {
            return {cut(count), smallest};
        }
    }
    return {QString(), smallest};
}

namespace {

// The text broken into at most `maxLines` lines at one size; what is left over is returned apart.
std::pair<QStringList, QString> breakIntoLines(const OverlayTextMeasure& measure, OverlayFont font,
                                               const QString& text, int pixelSize,
                                               const TextRoom& room, int maxLines) {
    QStringList lines;
    QString rest = text;
    while (static_cast<int>(lines.size()) < maxLines && !rest.isEmpty()) {
        // The longest beginning that fits as it is.
        qsizetype taken = 0;
        for (const qsizetype at : cutPositions(rest)) {
            if (!fits(measure, font, withoutTrailingBlanks(rest.left(at)), pixelSize, room)) {
                break;
            }
            taken = at;
        }
        if (taken == 0) {
            break;
        }
        // A name breaks between its words when that leaves the line at least half full.
        if (taken < rest.size()) {
            const qsizetype blank = rest.left(taken + 1).lastIndexOf(u' ');
            if (blank > 0 && blank >= taken / 2) {
                taken = blank + 1;
            }
        }
        lines << withoutTrailingBlanks(rest.left(taken));
        rest = rest.mid(taken);
        while (!rest.isEmpty() && rest.front().isSpace()) {
            rest.remove(0, 1);
        }
    }
    return {lines, rest};
}

} // namespace

int overlayLineStepPx(int pixelSize) {
    return static_cast<int>(std::ceil(kOverlayLineSpacing * pixelSize));
}

FittedLines fitOverlayTextLines(const OverlayTextMeasure& measure, OverlayFont font,
                                const QString& text, const TextRoom& room, int maxLines) {
    const int nominal = std::max(room.nominalPx, 1);
    const int smallest = std::clamp(room.smallestPx, 1, nominal);
    // How many lines stand one under the other in the room's height at a size.
    auto linesAt = [&](int size) {
        const double lastTop = room.heightPx - kOverlayLineSpacing * size;
        const int below = lastTop < 0 ? 0 : static_cast<int>(lastTop / overlayLineStepPx(size));
        return std::clamp(1 + below, 1, std::max(maxLines, 1));
    };
    // One line, shrunk as far as the smallest size: a date or a number reads best unbroken.
    const FittedText single = fitOverlayText(measure, font, text, room);
    if (single.text == text) {
        return {{text}, single.pixelSize};
    }
    // Else the largest size at which the whole text shows on as many lines as there is room for.
    for (int size = nominal; size >= smallest; --size) {
        const int lines = linesAt(size);
        if (lines >= 2) {
            const auto [broken, rest] = breakIntoLines(measure, font, text, size, room, lines);
            if (rest.isEmpty() && !broken.isEmpty()) {
                return {broken, size};
            }
        }
    }
    // Else the smallest size, the last line cut.
    const int lines = linesAt(smallest);
    auto [broken, rest] = breakIntoLines(measure, font, text, smallest, room, lines - 1);
    if (!rest.isEmpty()) {
        TextRoom last = room;
        last.nominalPx = last.smallestPx = smallest;
        const FittedText cut = fitOverlayText(measure, font, rest, last);
        if (!cut.text.isEmpty()) {
            broken << cut.text;
        }
    }
    return {broken, smallest};
}
