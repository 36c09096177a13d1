#pragma once

#include "features/record/domain/overlay_font.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Given when no candidate is found; ffmpeg then asks fontconfig for any sans-serif face.
inline const QString kFallbackFontArgument = QStringLiteral("font='Sans'");

using FileExists = std::function<bool(const QString& path)>;

// macOS: the system font files tried for each face, in order.
QStringList macFontCandidates(OverlayFont font);

// "fontfile='<path>'" of the first candidate that exists, else the fallback.
QString macFontFilterArgument(const QStringList& candidates, const FileExists& exists);

// A face as a text filter is given it, and the file it is read from.
struct OverlayFace {
    QString filterArgument = kFallbackFontArgument;
    // Empty with the fallback, whose file only ffmpeg's fontconfig lookup knows.
    QString file;
    bool operator==(const OverlayFace&) const = default;
};

// Finds each face of the sidebar.
class OverlayFontResolver {
public:
    virtual ~OverlayFontResolver() = default;
    virtual QCoro::Task<OverlayFace> face(OverlayFont font) = 0;
};

// The macOS candidates, checked with `exists` (the file system by default).
class MacOverlayFontResolver : public OverlayFontResolver {
public:
    explicit MacOverlayFontResolver(FileExists exists = {});
    QCoro::Task<OverlayFace> face(OverlayFont font) override;

private:
    FileExists exists_;
};

// Linux: asks fontconfig (the fc-match program) for DejaVu Sans, DejaVu Sans Bold and a Thai face
// (Loma, else Noto Sans Thai), and takes a match only when it is the family asked for.
class FontconfigOverlayFontResolver : public OverlayFontResolver {
public:
    explicit FontconfigOverlayFontResolver(QString fcMatchProgram = QStringLiteral("fc-match"));
    QCoro::Task<OverlayFace> face(OverlayFont font) override;

private:
    QString fcMatchProgram_;
};

// The resolver of the platform this program runs on.
std::shared_ptr<OverlayFontResolver> platformOverlayFontResolver();
