#pragma once

#include "features/record/domain/scanner_keys.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// A parcel scanned while no text field has the keyboard (the station left on the recordings or
// the settings, or a click that took the focus off the tracking field) must not go by in silence:
// the packer would pack the parcel with no video. Watches the window's keys before any item gets
// them; keys that a text field takes are left to it.
class StrayScanCatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit StrayScanCatcher(QObject* parent = nullptr);
    ~StrayScanCatcher() override;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);

signals:
    void windowChanged();
    // A parcel's whole number, scanned where no field took it; its Enter reached nothing else.
    void scanned(const QString& text);
    // A scan that may have lost its first keys: its number is not to be trusted.
    void cutScanRead();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool textFieldHasKeys() const;

    QPointer<QQuickWindow> window_;
    ScannerKeys keys_;
};
