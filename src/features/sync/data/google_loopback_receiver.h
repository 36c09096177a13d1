#pragma once

#include "core/async/completion.h"
#include "features/sync/data/google_oauth_protocol.h"

#include <QObject>
#include <QTcpServer>

#include <map>
#include <memory>

class QTcpSocket;

// The one HTTP request the browser sends back after Google's consent page. Listens on the IPv4
// loopback address only, on a port the system picks; the first complete request on any connection
// is answered with a fixed page (never echoing what it carried) and then read. Connections that
// stay silent (browsers open spare ones) are ignored. Everything closes with the object.
class GoogleLoopbackReceiver : public QObject {
public:
    static constexpr qsizetype kMaxRequestHeadBytes = 16 * 1024;

    GoogleLoopbackReceiver();
    ~GoogleLoopbackReceiver() override;

    // False when no port could be opened.
    bool listen();
    quint16 port() const;

    // Settles when the request has come; its parameters are then in parameters().
    QFuture<void> arrived() { return arrived_.future(); }
    const GoogleOAuth::RedirectParameters& parameters() const { return parameters_; }

    // The page the browser shows, whatever the request carried.
    static QByteArray replyPage();

private:
    void onConnection();
    void onReadyRead(QTcpSocket* socket);
    void serve(QTcpSocket* socket, QByteArray head);

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> received_;
    Completion<void> arrived_;
    GoogleOAuth::RedirectParameters parameters_;
};
