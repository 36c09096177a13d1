#pragma once

#include "app/container_bound_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppContainer;
class AppRouter;

// The application frame's state: the entries the signed-in user may open, the one to highlight
// for the current location, the user's name, and the two actions that may close the camera:
// navigation and logout. A recording that owns the camera keeps it: navigation then leaves the
// camera to the recording, and logout is refused with a notice.
class ShellModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)

public:
    explicit ShellModel(QObject* parent = nullptr);
    ~ShellModel() override;

    QVariantList entries() const;
    int highlightedIndex() const;
    QString location() const;
    QString userName() const;

    Q_INVOKABLE void goTo(const QString& path);
    Q_INVOKABLE void logout();
    // A parcel scanned where no text field took it: the record screen comes forward and takes
    // the scan as if typed into its tracking field (strayScansArrived), so that the packer need
    // not scan again. Told at once when this account may not record.
    Q_INVOKABLE void takeStrayScan(const QString& text);
    // A scan whose number cannot be trusted: the record screen comes forward and the packer is
    // told that the parcel was not recorded.
    Q_INVOKABLE void tellCutScan();
    // The scans brought to the record screen, in turn; handed over once.
    Q_INVOKABLE QStringList takeStrayScans();

    // The same two actions, awaitable.
    QCoro::Task<> navigate(QString path);
    QCoro::Task<> signOut();

signals:
    void changed();
    // The record screen is shown and scans wait for it (takeStrayScans).
    void strayScansArrived();

private:
    void bind(AppContainer& container) override;
    // Whether this account may record; else the packer is told that the parcel was not recorded.
    bool mayRecordOrTell();
    QCoro::Task<> bringRecordScreen();

    QPointer<AppRouter> router_;
    QStringList strayScans_;
    bool bringing_ = false;
};
