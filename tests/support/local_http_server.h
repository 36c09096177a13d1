#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A small HTTP/1.1 server on 127.0.0.1 for tests that talk to the network: each path answers with
// a fixed response, every answer closes its connection (unless it goes silent, until released),
// and every request is counted.
class LocalHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Content-Length is sent unless this is false.
        bool announceLength = true;
        // When set, only this many bytes of the body are sent before the connection is dropped.
        std::optional<qsizetype> dropAfterBytes;
        // When set, the head and only this many bytes of the body are sent, and then nothing more
        // while the connection stays open.
        std::optional<qsizetype> silentAfterBytes;
        // The request is taken and never answered; the connection stays open.
        bool silentFromTheStart = false;
    };

    LocalHttpServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
        if (!server_.listen(QHostAddress::LocalHost, 0)) {
            qFatal("LocalHttpServer: cannot listen on 127.0.0.1");
        }
    }

    void setResponse(const QString& path, Response response) {
        responses_.insert(path, std::move(response));
    }
    // An address on this server, always "http://127.0.0.1:<port>" and the path.
    QString url(const QString& pathAndQuery) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(pathAndQuery);
    }
    int requestCount() const { return requestCount_; }
    // Sends the rest of every body held back by silentAfterBytes and closes those connections.
    void releaseSilent() {
        for (auto& [socket, rest] : std::exchange(silent_, {})) {
            if (socket) {
                socket->write(rest);
                socket->disconnectFromHost();
            }
        }
    }
    // The paths asked for, in order, without their queries.
    const QStringList& requestedPaths() const { return requestedPaths_; }

private:
    void accept() {
        while (auto* socket = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->contains("\r\n\r\n")) {
                    answer(*socket, *buffer);
                    buffer->clear();
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket& socket, const QByteArray& request) {
        ++requestCount_;
        const auto requestLine = request.left(request.indexOf("\r\n")).split(' ');
        QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        path = path.left(path.indexOf(u'?') >= 0 ? path.indexOf(u'?') : path.size());
        requestedPaths_.append(path);

        const auto found = responses_.constFind(path);
        const Response response =
            found != responses_.constEnd() ? *found : Response{404, "not found", {}, true, {}};
        if (response.silentFromTheStart) {
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        head += "Connection: close\r\n";
        if (response.announceLength) {
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        for (const auto& [name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "\r\n";
        socket.write(head);
        if (response.dropAfterBytes) {
            socket.write(response.body.left(*response.dropAfterBytes));
            socket.flush();
            socket.abort();
            return;
        }
        if (response.silentAfterBytes) {
            socket.write(response.body.left(*response.silentAfterBytes));
            socket.flush();
            silent_.append(
                {QPointer<QTcpSocket>(&socket), response.body.mid(*response.silentAfterBytes)});
            return;
        }
        socket.write(response.body);
        socket.disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QString, Response> responses_;
    int requestCount_ = 0;
    QStringList requestedPaths_;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> silent_;
};
