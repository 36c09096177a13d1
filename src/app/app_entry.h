#pragma once

#include <memory>

class FfmpegLocator;
class QQmlEngine;
class QQuickView;
class QString;
struct BootstrapEnvironment;

namespace vantoro {
struct HostServices;
}

// Sets the style, fonts and import path that every screen of the application expects.
void prepareQmlEngine(QQmlEngine& engine);

// Looks up both bundled FFmpeg tools; prints the failure and gives false when one is missing.
bool checkBundledTools(const FfmpegLocator& locator);

// Shows the start-up view in `view` and starts the start-up.
void showBootstrap(QQuickView& view, std::shared_ptr<BootstrapEnvironment> environment);

// Shows `text` as a notice of the application in `view`; while the start-up is still under way, as
// soon as the application is there.
void showHostNotice(QQuickView& view, const QString& text);

// The library's entry: 0 when the start-up view is shown, 1 when a bundled tool is missing (the
// window then stays empty).
int runApplication(vantoro::HostServices& host, const FfmpegLocator& locator,
                   std::shared_ptr<BootstrapEnvironment> environment);
