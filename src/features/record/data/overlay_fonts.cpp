/*
 * Chooses the font that each overlay face passes to ffmpeg's text filter, as a fontfile argument
 * plus the file it names. On macOS a fixed list of system font files is tried in order through an
 * injectable existence test. Elsewhere fc-match is run for each candidate pattern, and its answer
 * is kept only when it reports the family that was asked for and the file exists. Both resolvers
 * return a default OverlayFace, with the fallback argument and an empty file, when nothing fits;
 * platformOverlayFontResolver picks one of them at compile time.
 */
#include "features/record/data/overlay_fonts.h"

#include "core/process/process_runner.h"
#include "features/record/domain/overlay_text_escaping.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace {

// The path goes through escapeFontPath and is wrapped in single quotes, giving fontfile='<escaped
// path>'.
QString fontFileArgument(const QString& path) {
    return QStringLiteral("fontfile='") + escapeFontPath(path) + u'\'';
}

OverlayFace faceOfFile(const QString& path) {
    return {fontFileArgument(path), path};
}

// List order decides: the first candidate that exists wins, and an empty list gives nothing.
std::optional<QString> firstExisting(const QStringList& candidates, const FileExists& exists) {
    for (const QString& candidate : candidates) {
        if (exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

struct FontconfigCandidate {
    QString pattern;
    QString family;
};

// Regular and symbol share DejaVu Sans. Bold asks with the :bold pattern but is checked against
// the plain family name. Thai tries Loma, then Noto Sans Thai.
QList<FontconfigCandidate> fontconfigCandidates(OverlayFont font) {
    const QString dejaVu = QStringLiteral("DejaVu Sans");
    switch (font) {
    case OverlayFont::regular:
    case OverlayFont::symbol:
        return {{dejaVu, dejaVu}};
    case OverlayFont::bold:
        return {{QStringLiteral("DejaVu Sans:bold"), dejaVu}};
    case OverlayFont::thai:
        return {{QStringLiteral("Loma"), QStringLiteral("Loma")},
                {QStringLiteral("Noto Sans Thai"), QStringLiteral("Noto Sans Thai")}};
    }
    // Reached only for a value outside the enumerators; the empty list makes face fall back.
    return {};
}

} // namespace

QStringList macFontCandidates(OverlayFont font) {
    switch (font) {
    case OverlayFont::regular:
        return {QStringLiteral("/System/Library/Fonts/Supplemental/Arial.ttf"),
                QStringLiteral("/System/Library/Fonts/Helvetica.ttc"),
                QStringLiteral("/Library/Fonts/Arial.ttf")};
    case OverlayFont::bold:
        return {QStringLiteral("/System/Library/Fonts/Supplemental/Arial Bold.ttf"),
                QStringLiteral("/System/Library/Fonts/Helvetica.ttc"),
                QStringLiteral("/Library/Fonts/Arial Bold.ttf")};
    case OverlayFont::symbol:
        return {QStringLiteral("/System/Library/Fonts/Apple Symbols.ttf"),
                QStringLiteral("/System/Library/Fonts/SFNS.ttf")};
    case OverlayFont::thai:
        return {QStringLiteral("/System/Library/Fonts/Supplemental/Thonburi.ttc"),
                QStringLiteral("/System/Library/Fonts/Supplemental/Silom.ttf"),
                QStringLiteral("/System/Library/Fonts/Helvetica.ttc")};
    }
    return {};
}

QString macFontFilterArgument(const QStringList& candidates, const FileExists& exists) {
    const std::optional<QString> found = firstExisting(candidates, exists);
    return found ? fontFileArgument(*found) : kFallbackFontArgument;
}

// An empty function is replaced by a check that the path is a regular file.
MacOverlayFontResolver::MacOverlayFontResolver(FileExists exists)
    : exists_(exists ? std::move(exists)
                     : FileExists([](const QString& path) { return QFileInfo(path).isFile(); })) {}

QCoro::Task<OverlayFace> MacOverlayFontResolver::face(OverlayFont font) {
    const std::optional<QString> found = firstExisting(macFontCandidates(font), exists_);
    co_return found ? faceOfFile(*found) : OverlayFace{};
}

FontconfigOverlayFontResolver::FontconfigOverlayFontResolver(QString fcMatchProgram)
    : fcMatchProgram_(std::move(fcMatchProgram)) {}

QCoro::Task<OverlayFace> FontconfigOverlayFontResolver::face(OverlayFont font) {
    // The program is looked up on PATH; when it cannot be found, nothing is run and the fallback
    // face is returned.
    const QString program = QStandardPaths::findExecutable(fcMatchProgram_);
    if (program.isEmpty()) {
        co_return OverlayFace{};
    }
    for (const FontconfigCandidate& candidate : fontconfigCandidates(font)) {
        // The doubled backslash passes a literal backslash-n to the format, which prints the
        // family and the file on separate lines.
        QStringList arguments{QStringLiteral("-f"), QStringLiteral("%{family}\\n%{file}"),
                              candidate.pattern};
        const ProcessResult result = co_await runProcess(program, std::move(arguments));
        if (!result.succeeded()) {
            continue;
        }
        const QStringList lines = QString::fromUtf8(result.standardOutput).split(u'\n');
        // Output without a second line has no file to take, so the next candidate is tried.
        if (lines.size() < 2) {
            continue;
        }
        // fontconfig always answers with its best match: take it only when it is the family asked
        // for, so that a missing Thai face falls through to the next one.
        const QStringList families = lines.at(0).split(u',');
        const QString file = lines.at(1).trimmed();
        if (families.contains(candidate.family) && QFileInfo(file).isFile()) {
            co_return faceOfFile(file);
        }
    }
    co_return OverlayFace{};
}

std::shared_ptr<OverlayFontResolver> platformOverlayFontResolver() {
#ifdef Q_OS_MACOS
    return std::make_shared<MacOverlayFontResolver>();
#else
    return std::make_shared<FontconfigOverlayFontResolver>();
#endif
}
