#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWindow;

namespace vantoro {

// Where the main window was and how large, kept across starts.
struct WindowPlacement {
    QPoint position;
    QSize size;
    bool maximized = false;

    bool operator==(const WindowPlacement&) const = default;
};

// The kept placement in `filePath`; none when there is none or it cannot be read.
std::optional<WindowPlacement> readWindowPlacement(const QString& filePath);

// Replaces the file in one step, so that a crash while writing leaves the last placement.
bool writeWindowPlacement(const QString& filePath, const WindowPlacement& placement);

// The kept placement made to fit the screens there are now: a window that would start mostly off
// every screen (a monitor unplugged since) is centred on the first screen, and one larger than
// that screen shrinks to it. Without a kept placement: `defaultSize`, centred.
WindowPlacement fitToScreens(std::optional<WindowPlacement> kept,
                             const QList<QRect>& availableScreens, QSize defaultSize);

// Follows the window's normal (not maximized) place and size and writes them to a file when asked.
class WindowPlacementKeeper {
public:
    WindowPlacementKeeper(QWindow& window, QString filePath);

    // Places the window as it was kept; call before it is shown. Tells whether it was maximized.
    bool restore(QSize defaultSize);
    bool save() const;

private:
    void follow();

    QWindow& window_;
    QString filePath_;
    WindowPlacement normal_;
};

} // namespace vantoro
