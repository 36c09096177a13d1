#pragma once

#include "features/record/domain/overlay_font.h"

#include <QString>
#include <QStringList>

// How far right of its x ffmpeg's drawtext draws a text: the furthest pixel of ink or of the pen,
// its border included. Measured with the face the filter is given, at a whole pixel size.
class OverlayTextMeasure {
public:
    virtual ~OverlayTextMeasure() = default;
    virtual int drawnWidthPx(OverlayFont font, const QString& text, int pixelSize,
                             int borderPx) const = 0;
};

// Below this size a text is cut rather than shrunk further: smaller letters cannot be read in a
// compressed video.
inline constexpr int kSmallestReadableTextPx = 8;

// The cut end of a text that does not fit.
inline const QString kTextCutMark = QStringLiteral("…");

// What a text may take: its place and its sizes.
struct TextRoom {
    int widthPx = 0;
    // The size it is drawn at when it fits.
    int nominalPx = 0;
    // The size below which it is cut instead (the nominal size when that is smaller).
    int smallestPx = kSmallestReadableTextPx;
    int borderPx = 0;
    // From the first line's top to the lowest pixel a last line may reach, for texts that may go
    // on to more lines.
    int heightPx = 0;
};

// From one line's top to the next one's, as a share of the letters' size; a line is counted this
// high with its border and the marks below it.
inline constexpr double kOverlayLineSpacing = 1.25;
int overlayLineStepPx(int pixelSize);

struct FittedText {
    // Empty when not even the cut mark fits.
    QString text;
    int pixelSize = 0;
    bool operator==(const FittedText&) const = default;
};

// The text at its nominal size when it fits; else at the largest smaller size that fits, down to
// the smallest; else as much of its beginning as fits with the cut mark, at the smallest size.
FittedText fitOverlayText(const OverlayTextMeasure& measure, OverlayFont font, const QString& text,
                          const TextRoom& room);

// The same text on up to `maxLines` lines of one size, as many as the room's height holds: on one
// line when it fits there down to the smallest size; else at the largest size at which the whole
// text shows on more lines (broken between words when that leaves a line at least half full, else
// between letters); else at the smallest size with the last line cut.
struct FittedLines {
    QStringList lines;
    int pixelSize = 0;
    bool operator==(const FittedLines&) const = default;
};
FittedLines fitOverlayTextLines(const OverlayTextMeasure& measure, OverlayFont font,
                                const QString& text, const TextRoom& room, int maxLines);
