/*
 * Chooses Qt Quick's renderer before any window exists: it opens a throwaway OpenGL context on an
 * offscreen surface, reads GL_RENDERER, and switches Qt Quick to its software backend when that
 * name shows a processor-based rasterizer.
 */
#include "window/scene_graph_choice.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace vantoro {

bool isSoftwareRasterizer(const QString& renderer) {
    // Matched case-insensitively as substrings, so "Mesa LLVMPIPE" counts as software.
    const QString name = renderer.toLower();
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe")) ||
           name.contains(QLatin1String("swrast")) ||
           name.contains(QLatin1String("software rasterizer"));
}

QString openGlRendererName() {
    QOpenGLContext context;
    if (!context.create()) {
        return {};
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        return {};
    }
    // glGetString needs a current context, hence makeCurrent; a null result gives an empty name,
    // which keeps the default renderer.
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    const QString renderer =
        name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

void chooseSceneGraphRenderer() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) {
        return;
    }
    if (isSoftwareRasterizer(openGlRendererName())) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

} // namespace vantoro
