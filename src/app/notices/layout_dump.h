#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// For the tests that drive the real program: when the environment variable VANTORO_LAYOUT_DUMP
// names a file, the window's notice and every control and live value it draws are written there
// (JSON, window coordinates), again whenever they change. Without it, nothing is done.
class LayoutDump : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* root READ root WRITE setRoot NOTIFY rootChanged)

public:
    explicit LayoutDump(QObject* parent = nullptr);

    QQuickItem* root() const { return root_; }
    void setRoot(QQuickItem* root);

signals:
    void rootChanged();

private:
    void write();

    QString path_;
    QPointer<QQuickItem> root_;
    QTimer timer_;
    QByteArray written_;
};
