#include "features/recordings/data/system_opener.h"

#include "core/async/completion.h"
#include "core/process/process_error.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

// The desktop's opener comes with xdg-utils, which the package depends on; a machine set up by hand
// may still lack it.
QString missingProgramText(const QString& program) {
    QString text = QStringLiteral("ไม่พบโปรแกรม %1 ที่ใช้เปิดไฟล์ในเครื่องนี้").arg(program);
    if (QFileInfo(program).fileName() == QLatin1String("xdg-open")) {
        text += QStringLiteral(" กรุณาติดตั้งแพ็กเกจ xdg-utils");
    }
    return text;
}

struct OpenerAnswer {
    enum class Kind { Exited, Crashed, FailedToStart, StillRunning };
    Kind kind = Kind::StillRunning;
    int exitCode = 0;
    // The opener's last line on its error output, or why it did not start.
    QString words;
};

// The opener's error output is kept only as far as its last line is needed: a program it runs
// may write on it for as long as it runs.
constexpr qsizetype kKeptErrorBytes = 4096;

struct OpenerRun {
    Completion<OpenerAnswer> answer{[] {
        return std::make_exception_ptr(
            StateError(QStringLiteral("The opener's run was abandoned")));
    }};
    QByteArray errors;

    void keep(const QByteArray& more) {
        errors += more;
        if (errors.size() > kKeptErrorBytes) {
            errors = errors.right(kKeptErrorBytes);
        }
    }
    QString lastLine() const {
        const QList<QByteArray> lines = errors.trimmed().split('\n');
        return lines.isEmpty() ? QString() : QString::fromLocal8Bit(lines.constLast().trimmed());
    }
};

// The opener is not a child that dies with this program: the player or file manager it leaves
// running belongs to the user. Its process object goes when it ends, and is left to the system
// when this program ends first.
QFuture<OpenerAnswer> askOpener(const QString& program, const QStringList& arguments,
                                std::chrono::milliseconds answerTime) {
    auto* process = new QProcess;
    auto run = std::make_shared<OpenerRun>();
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process, run] { run->keep(process->readAllStandardError()); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, run](int exitCode, QProcess::ExitStatus status) {
                         run->keep(process->readAllStandardError());
                         run->answer.succeed({status == QProcess::CrashExit
                                                  ? OpenerAnswer::Kind::Crashed
                                                  : OpenerAnswer::Kind::Exited,
                                              exitCode, run->lastLine()});
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, run](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             run->answer.succeed(
                                 {OpenerAnswer::Kind::FailedToStart, -1, process->errorString()});
                             process->deleteLater();
                         }
                     });
    QTimer::singleShot(answerTime, process, [run] { run->answer.succeed({}); });
    process->start(program, arguments);
    return run->answer.future();
}

} // namespace

DesktopSystemOpener::DesktopSystemOpener(QString program, std::chrono::milliseconds answerTime)
    : program_(std::move(program))
    , answerTime_(answerTime) {}

void DesktopSystemOpener::checkProgram(const QStringList& arguments) const {
    if (QStandardPaths::findExecutable(program_).isEmpty()) {
        throw ProcessError(program_, arguments, missingProgramText(program_));
    }
}

void DesktopSystemOpener::open(const QString& path) {
    const QStringList arguments{path};
    checkProgram(arguments);
    if (!QProcess::startDetached(program_, arguments)) {
        throw ProcessError(program_, arguments,
                           QStringLiteral("เริ่มโปรแกรม %1 ไม่สำเร็จ").arg(program_));
    }
}

QCoro::Task<> DesktopSystemOpener::openChecked(QString path) {
    const QString program = program_;
    const QStringList arguments{path};
    checkProgram(arguments);
    const OpenerAnswer answer = co_await askOpener(program, arguments, answerTime_);
    switch (answer.kind) {
    case OpenerAnswer::Kind::StillRunning:
        co_return;
    case OpenerAnswer::Kind::Exited:
        if (answer.exitCode == 0) {
            co_return;
        }
        throw ProcessError(program, arguments,
                           answer.words.isEmpty()
                               ? QStringLiteral("%1 จบด้วยรหัส %2").arg(program).arg(answer.exitCode)
                               : answer.words,
                           answer.exitCode);
    case OpenerAnswer::Kind::Crashed:
        throw ProcessError(program, arguments, QStringLiteral("%1 หยุดทำงานกลางคัน").arg(program));
    case OpenerAnswer::Kind::FailedToStart:
        throw ProcessError(program, arguments,
                           QStringLiteral("เริ่มโปรแกรม %1 ไม่สำเร็จ (%2)").arg(program, answer.words));
    }
}

void DesktopSystemOpener::copyToClipboard(const QString& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::clipboard()->setText(text);
    }
}
