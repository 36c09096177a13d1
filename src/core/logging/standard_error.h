#pragma once

#include <QByteArrayView>

#include <chrono>

// Writes every byte of `bytes` to standard error, whatever it is connected to: a pipe that is full,
// or that its reader set not to block, is waited for instead of taking only a first part, which
// would cut a line, even a character, short. The whole message waits `patience` at most, however
// its reader takes it (nobody at all, or a little now and then), so a stuck standard error never
// holds the caller longer. False when it could not be written whole.
bool writeWholeToStandardError(QByteArrayView bytes,
                               std::chrono::milliseconds patience = std::chrono::seconds(2));
