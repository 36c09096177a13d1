#pragma once

#include "app/container_bound_model.h"

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

class SettingsController;
struct AppSettings;

// The automatic-deletion tab's rules: the offered retentions and times, the summary line, and each
// change stored at once, which also hands the settings to the daily deletion.
class AutoDeleteSettingsTabModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* container READ container WRITE setContainer NOTIFY containerChanged)

    Q_PROPERTY(bool deletionEnabled READ deletionEnabled NOTIFY changed)
    Q_PROPERTY(QStringList retentionTexts READ retentionTexts CONSTANT)
    Q_PROPERTY(QStringList hourTexts READ hourTexts CONSTANT)
    Q_PROPERTY(QStringList minuteTexts READ minuteTexts CONSTANT)
    Q_PROPERTY(int retentionIndex READ retentionIndex NOTIFY changed)
    Q_PROPERTY(int hourIndex READ hourIndex NOTIFY changed)
    Q_PROPERTY(int minuteIndex READ minuteIndex NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)

public:
    explicit AutoDeleteSettingsTabModel(QObject* parent = nullptr);

    void attach(SettingsController* settings);

    bool deletionEnabled() const;
    QStringList retentionTexts() const;
    QStringList hourTexts() const;
    QStringList minuteTexts() const;
    int retentionIndex() const;
    int hourIndex() const;
    int minuteIndex() const;
    QString summaryText() const;

    Q_INVOKABLE void setDeletionEnabled(bool enabled);
    // A chosen item by its place in its list; no item (-1) changes nothing.
    Q_INVOKABLE void chooseRetention(int index);
    Q_INVOKABLE void chooseHour(int index);
    Q_INVOKABLE void chooseMinute(int index);

    static QString summary(const AppSettings& settings);

signals:
    void changed();

private:
    void bind(AppContainer& container) override;
    const AppSettings* shown() const;

    QPointer<SettingsController> settings_;
};
