/*
 * Saves and restores the main window's normal geometry as a small JSON file. WindowPlacementKeeper
 * follows the window's move and resize signals into normal_, skipping maximized, full-screen and
 * minimized states. save() writes normal_ together with the current maximized state. restore()
 * reads the file, fits it to the screens' available areas through fitToScreens and applies the
 * result, so it must run before the window is shown.
 */
#include "window/window_placement.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace vantoro {

namespace {

// The smallest window the screens still fit sensibly; a smaller kept size is not taken.
constexpr int kMinimumSidePx = 200;
// Larger files are refused unread; a valid placement is far smaller.
constexpr qsizetype kMaximumFileBytes = 4096;

QRect centredIn(const QRect& screen, QSize size) {
    QRect rect(QPoint(), size);
    rect.moveCenter(screen.center());
    return rect;
}

} // namespace

std::optional<WindowPlacement> readWindowPlacement(const QString& filePath) {
    QFile file(filePath);
    // A file that cannot be opened or is too large reads as no placement at all.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumFileBytes) {
        return std::nullopt;
    }
    // With exceptions off, malformed JSON parses to a discarded value, which is not an object and
    // so gives nullopt without throwing.
    const nlohmann::ordered_json json =
        nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    // Takes only integer JSON numbers within ±100000, checked before the int cast; "x": 12.5 or a
    // string rejects the whole placement.
    auto integer = [&json](const char* key) -> std::optional<int> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer()) {
            return std::nullopt;
        }
        const auto value = it->get<long long>();
        if (value < -100'000 || value > 100'000) {
            return std::nullopt;
        }
        return int(value);
    };
    const auto x = integer("x");
    const auto y = integer("y");
    const auto width = integer("width");
    const auto height = integer("height");
    // Every key is required; a 150×800 size is rejected because its width is under 200.
    if (!x || !y || !width || !height || *width < kMinimumSidePx || *height < kMinimumSidePx) {
        return std::nullopt;
    }
    // A missing or non-boolean "maximized" reads as false instead of rejecting the placement.
    const auto maximized = json.find("maximized");
    return WindowPlacement{QPoint(*x, *y), QSize(*width, *height),
                           maximized != json.end() && maximized->is_boolean() &&
                               maximized->get<bool>()};
}

bool writeWindowPlacement(const QString& filePath, const WindowPlacement& placement) {
    const QString folder = QFileInfo(filePath).absolutePath();
    // Owner-only permissions are set only on a folder created here; an existing folder keeps its
    // permissions.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            return false;
        }
        // The folder also holds the preference file with its password hashes.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    nlohmann::ordered_json json;
    json["x"] = placement.position.x();
    json["y"] = placement.position.y();
    json["width"] = placement.size.width();
    json["height"] = placement.size.height();
    json["maximized"] = placement.maximized;
    // QSaveFile writes to a temporary file and replaces the target only on commit, which returns
    // false if any write failed.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QByteArray::fromStdString(json.dump(2) + '\n'));
    return file.commit();
}

WindowPlacement fitToScreens(std::optional<WindowPlacement> kept,
                             const QList<QRect>& availableScreens, QSize defaultSize) {
    // With no screens, first is an empty rect and every case below falls back to unplaced values.
    const QRect first = availableScreens.isEmpty() ? QRect() : availableScreens.constFirst();
    if (!kept) {
        // Without a kept placement, a 1280×800 default on a 1024×768 area becomes 1024×768 at that
        // area's top-left; with no screens, the default size is used at (0,0).
        const QSize size = first.isEmpty() ? defaultSize : defaultSize.boundedTo(first.size());
        return {first.isEmpty() ? QPoint() : centredIn(first, size).topLeft(), size, false};
    }
    const QRect wanted(kept->position, kept->size);
    // Enough of the window to grab and move it must lie on one screen.
    for (const QRect& screen : availableScreens) {
        const QRect shared = screen.intersected(wanted);
        // Example: on screen (0,0,1920,1080), a 800×600 window at x=1800 shares only 120 pixels of
        // width, under 200, so this screen does not hold it.
        if (shared.width() >= std::min(kMinimumSidePx, wanted.width()) &&
            shared.height() >= std::min(kMinimumSidePx, wanted.height())) {
            // Keeps the position but shrinks the size to the screen that holds it.
            return {kept->position, kept->size.boundedTo(screen.size()), kept->maximized};
        }
    }
    if (first.isEmpty()) {
        return *kept;
    }
    // Otherwise the window is centred on the first screen, its size bounded by it.
    const QSize size = kept->size.boundedTo(first.size());
    return {centredIn(first, size).topLeft(), size, kept->maximized};
}

WindowPlacementKeeper::WindowPlacementKeeper(QWindow& window, QString filePath)
    : window_(window)
    , filePath_(std::move(filePath)) {
    // The lambdas capture this, so the keeper must outlive the window's signals.
    QObject::connect(&window_, &QWindow::xChanged, &window_, [this] { follow(); });
    QObject::connect(&window_, &QWindow::yChanged, &window_, [this] { follow(); });
    QObject::connect(&window_, &QWindow::widthChanged, &window_, [this] { follow(); });
    QObject::connect(&window_, &QWindow::heightChanged, &window_, [this] { follow(); });
}

bool WindowPlacementKeeper::restore(QSize defaultSize) {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens << screen->availableGeometry();
    }
    const WindowPlacement placement =
        fitToScreens(readWindowPlacement(filePath_), screens, defaultSize);
    window_.resize(placement.size);
    window_.setFramePosition(placement.position);
    // Seeded from the fitted placement, so a save before any move writes the restored geometry.
    normal_ = {placement.position, placement.size, false};
    return placement.maximized;
}

bool WindowPlacementKeeper::save() const {
    WindowPlacement placement = normal_;
    // The maximized flag comes from the live state, so a maximized window saves its earlier normal
    // geometry plus the flag.
    placement.maximized = (window_.windowStates() & Qt::WindowMaximized) != 0;
    return writeWindowPlacement(filePath_, placement);
}

void WindowPlacementKeeper::follow() {
    // A maximized or full-screen window is not the place to come back to when it is restored.
    if (window_.windowStates() &
        (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
        return;
    }
    // The frame position pairs with setFramePosition in restore, and the client size pairs with
    // resize.
    normal_.position = window_.framePosition();
    normal_.size = window_.size();
}

} // namespace vantoro
