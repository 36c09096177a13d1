/*
 * Exported C entry point the host calls. It returns 2 unless the host, a matching ABI version and
 * a window are given; otherwise it returns runApplication's result.
 */
#include "app/app_entry.h"
#include "core/bootstrap/app_bootstrap.h"
#include "core/media/ffmpeg_locator.h"

#include <vantoro/host_services.h>

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int vantoro_app_main(vantoro::HostServices* host) {
    if (!host || host->abiVersion != vantoro::HostServices::kAbiVersion || !host->window) {
        return 2;
    }
    return runApplication(*host, FfmpegLocator(), std::make_shared<BootstrapEnvironment>());
}
