#pragma once

#include <QObject>

#include <utility>

// moc cannot process templates, so the change signal lives in this base.
class StateNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void stateChanged();
};

// Holds one immutable state value and publishes a new one on every change. Records have no
// equality of their own, so every publish notifies, even when nothing differs.
template <class S>
class StateNotifier : public StateNotifierBase {
public:
    explicit StateNotifier(S initial, QObject* parent = nullptr)
        : StateNotifierBase(parent)
        , state_(std::move(initial)) {}

    const S& state() const { return state_; }

protected:
    void publish(S next) {
        state_ = std::move(next);
        emit stateChanged();
    }

private:
    S state_;
};
