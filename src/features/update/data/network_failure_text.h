#pragma once

#include <QNetworkReply>
#include <QString>

// A failed request named in Thai, with the network layer's own words after it for whoever has to
// look further.
QString networkFailureText(QNetworkReply::NetworkError error, const QString& detail);
