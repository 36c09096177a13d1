#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppContainer;
struct BootstrapEnvironment;

// Runs the start-up for the first view and tells it what to show: waiting, the failure of the
// latest attempt, or the application once ready. Only the latest attempt's outcome counts.
class BootstrapController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's entry")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)

public:
    enum class Status { Waiting, Failed, Ready };
    Q_ENUM(Status)

    explicit BootstrapController(std::shared_ptr<BootstrapEnvironment> environment,
                                 QObject* parent = nullptr);
    ~BootstrapController() override;

    Status status() const { return status_; }
    QString errorText() const { return errorText_; }
    // What the latest attempt is busy with beyond starting, in Thai; empty when nothing to say.
    QString progressText() const { return progressText_; }
    // The shop's theme setting ("system", "light" or "dark") once the settings are read; empty
    // before.
    QString themeMode() const { return themeMode_; }
    // The text shown while `left` interrupted recordings are still being finished.
    static QString recoveryProgressText(int left);
    std::shared_ptr<AppContainer> container() const { return container_; }

    // Starts a complete new attempt; the view keeps showing the last failure until it ends.
    Q_INVOKABLE void start();

signals:
    void changed();

private:
    std::shared_ptr<BootstrapEnvironment> environment_;
    Status status_ = Status::Waiting;
    QString errorText_;
    QString progressText_;
    QString themeMode_;
    std::shared_ptr<AppContainer> container_;
    quint64 latestAttempt_ = 0;
};
