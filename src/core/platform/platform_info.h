/*
 * Holds the operating system's name as PlatformInfo::current reports it.
 */
#pragma once

#include <QString>

struct PlatformInfo {
    QString operatingSystem;

    static PlatformInfo current();
};
