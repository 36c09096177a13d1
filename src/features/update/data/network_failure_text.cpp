/*
 * Turns a Qt network error code into a Thai message for the user, with the network layer's own
 * error text after a colon when it has any.
 */
#include "features/update/data/network_failure_text.h"

namespace {

// Several codes share one message: the six proxy codes, the three protocol codes, and the
// temporary-failure, session-failure and background-not-allowed codes. Any code not listed,
// NoError included, falls to the general connection-failure message.
QString thaiName(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("เซิร์ฟเวอร์ไม่รับการเชื่อมต่อ");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("เซิร์ฟเวอร์ปิดการเชื่อมต่อก่อนส่งข้อมูลครบ");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("ไม่พบเซิร์ฟเวอร์ กรุณาตรวจสอบการเชื่อมต่ออินเทอร์เน็ต");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("การเชื่อมต่อหมดเวลา");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("การเชื่อมต่อถูกยกเลิก");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("สร้างการเชื่อมต่อที่ปลอดภัย (TLS) กับเซิร์ฟเวอร์ไม่สำเร็จ");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("เครือข่ายใช้งานไม่ได้ในขณะนี้");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("เซิร์ฟเวอร์ส่งต่อไปยังที่อยู่อื่นหลายทอดเกินไป");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("เซิร์ฟเวอร์ส่งต่อไปยังที่อยู่ที่ไม่ปลอดภัย");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("เชื่อมต่อผ่านพร็อกซีไม่สำเร็จ");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("เซิร์ฟเวอร์ตอบกลับในรูปแบบที่อ่านไม่ได้");
    default:
        return QStringLiteral("เชื่อมต่อเครือข่ายไม่สำเร็จ");
    }
}

} // namespace

// The detail is trimmed both for the emptiness test and for the join, so a detail of only spaces
// gives the bare name. For example, HostNotFoundError with " no such host " gives the
// host-not-found message, then ": no such host".
QString networkFailureText(QNetworkReply::NetworkError error, const QString& detail) {
    const QString name = thaiName(error);
    return detail.trimmed().isEmpty() ? name : name + QStringLiteral(": ") + detail.trimmed();
}
