#pragma once

#include <QString>

#include <exception>

// What a recording's card says of a failed compression: its cause. A full disk is told as one,
// with its folder, as everywhere else in the program; ffmpeg's failure by its error lines.
QString compressionFailureText(const std::exception_ptr& failure);
