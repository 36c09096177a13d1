/*
 * Waits on a loopback port for the browser's return from the consent page, answers the first
 * complete request head with a fixed page and keeps its redirect parameters. Each accepted socket
 * is tracked in received_ with the bytes read so far. onReadyRead gathers bytes until
 * requestHeadEnd finds the head or the limit is passed. serve then replies, closes the listener,
 * parses the head and settles arrived_; after that, new connections are aborted.
 */
#include "features/sync/data/google_loopback_receiver.h"

#include "core/errors/app_error.h"

#include <QHostAddress>
#include <QTcpSocket>

// arrived_ is given the StateError shown here; serve is the only step in this file that settles
// it, and it does so by succeeding.
GoogleLoopbackReceiver::GoogleLoopbackReceiver()
    : arrived_([] {
        return std::make_exception_ptr(StateError(QStringLiteral("Sign-in listener closed")));
    }) {
    connect(&server_, &QTcpServer::newConnection, this, &GoogleLoopbackReceiver::onConnection);
}

GoogleLoopbackReceiver::~GoogleLoopbackReceiver() {
    server_.close();
    // Each socket is detached from this object before abort, so its disconnected handler cannot
    // erase entries from received_ while this loop walks it.
    for (auto& [socket, data] : received_) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool GoogleLoopbackReceiver::listen() {
    // Port 0 lets the system pick a free port, which port() then reports.
    return server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

quint16 GoogleLoopbackReceiver::port() const {
    return server_.serverPort();
}

QByteArray GoogleLoopbackReceiver::replyPage() {
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"th\"><head><meta charset=\"utf-8\">"
                          "<title>Vantoro</title></head>\n<body><h2>ยืนยันตัวตนสำเร็จ</h2>"
                          "<p>กลับไปที่ Vantoro ได้เลย</p></body></html>\n")
        .toUtf8();
}

void GoogleLoopbackReceiver::onConnection() {
    while (auto* socket = server_.nextPendingConnection()) {
        if (arrived_.isSettled()) {
            // Only one request is served.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Owned by this object, not by the server, so that closing the server does not free it.
        socket->setParent(nullptr);
        received_.emplace(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (const auto it = received_.find(socket); it != received_.end()) {
                received_.erase(it);
                socket->deleteLater();
            }
        });
    }
}

void GoogleLoopbackReceiver::onReadyRead(QTcpSocket* socket) {
    const auto it = received_.find(socket);
    if (it == received_.end()) {
        return;
    }
    // The read is capped so the buffer never grows past kMaxRequestHeadBytes + 1: with 10,000
    // bytes held, at most 6,385 more are taken.
    it->second += socket->read(kMaxRequestHeadBytes + 1 - it->second.size());
    if (arrived_.isSettled()) {
        return;
    }
    const auto end = GoogleOAuth::requestHeadEnd(it->second);
    if (end >= 0) {
        serve(socket, it->second.left(end));
    } else if (it->second.size() > kMaxRequestHeadBytes) {
        // An oversized head still ends the attempt; only its first line is looked at.
        serve(socket, it->second);
    }
}

void GoogleLoopbackReceiver::serve(QTcpSocket* socket, QByteArray head) {
    const auto page = replyPage();
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(page.size()) +
                  "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page);
    socket->flush();
    socket->disconnectFromHost();
    server_.close();
    parameters_ = GoogleOAuth::redirectParametersOf(head);
    // Settled last, so whoever awaits arrived() finds parameters_ already filled.
    arrived_.succeed();
}
