#pragma once

#include <QProcess>

#include <functional>

// For QProcess::setChildProcessModifier: the child is killed when the thread that starts it ends
// (on the interface thread: when the program ends, however it ends). Linux only; elsewhere nothing.
void dieWithParent();

// Every child this program starts dies with it (dieWithParent). `inChild` runs before that in the
// child, between fork and exec: only async-signal-safe calls.
void makeChildDieWithParent(QProcess& process, std::function<void()> inChild = {});
