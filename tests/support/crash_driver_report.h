#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

// What the recording crash driver printed before it died: how long the camera was fed, and which
// of its ffmpegs ran at the kill or had ended just before it.
struct CrashDriverReport {
    double fedSeconds = 0;
    QList<pid_t> ffmpegsRunningAtTheKill;
    QList<pid_t> ffmpegsEndedBeforeTheKill;
};

inline CrashDriverReport readCrashDriverReport(const QByteArray& output) {
    const auto pidsAfter = [](const QByteArray& line, qsizetype labelSize) {
        QList<pid_t> pids;
        for (const QByteArray& pid : line.mid(labelSize).simplified().split(' ')) {
            if (!pid.isEmpty()) {
                pids << pid.toInt();
            }
        }
        return pids;
    };
    static const QByteArray kFed("fed ");
    static const QByteArray kRunning("running at the kill:");
    static const QByteArray kEnded("ended before the kill:");
    CrashDriverReport report;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(kFed)) {
            report.fedSeconds = line.mid(kFed.size()).toDouble() / 1000.0;
        } else if (line.startsWith(kRunning)) {
            report.ffmpegsRunningAtTheKill = pidsAfter(line, kRunning.size());
        } else if (line.startsWith(kEnded)) {
            report.ffmpegsEndedBeforeTheKill = pidsAfter(line, kEnded.size());
        }
    }
    return report;
}
