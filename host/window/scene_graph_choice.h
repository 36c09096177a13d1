#pragma once

#include <QString>

namespace vantoro {

// Whether an OpenGL renderer name is that of a rasterizer running on the processor (Mesa's
// llvmpipe, softpipe or swrast), as on a machine without a graphics card or in a virtual X server.
bool isSoftwareRasterizer(const QString& renderer);

// The renderer name of the OpenGL the windows would get; empty when there is none.
QString openGlRendererName();

// On a processor-emulated OpenGL, Qt Quick's own software renderer draws the same screens at a
// fraction of the cost: the emulation compiles every shader at start-up and fills each frame on
// several threads. Call before the first window; a renderer named in QT_QUICK_BACKEND or
// QSG_RHI_BACKEND is left as it is.
void chooseSceneGraphRenderer();

} // namespace vantoro
