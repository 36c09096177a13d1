/*
 * Computes a file's SHA-256 with OpenSSL's EVP digest interface over plain POSIX reads. The file
 * is opened once and read in 1 MiB pieces, each fed to the digest. The final digest is then
 * hex-encoded. A local guard closes the descriptor and a unique_ptr frees the digest context on
 * every path, throws included. Open and read failures become systemFileError with errno; digest
 * failures become FileSystemError.
 */
#include "core/crypto/file_sha256.h"

#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"

#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// 1 << 20 is 1048576 bytes; a 3 MiB file takes three full reads plus a fourth returning 0.
constexpr std::size_t kChunkBytes = 1 << 20;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

QString sha256OfFile(const QString& path) {
    const QByteArray fileName = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor out of any program started by exec from this process.
    const int fd = ::open(fileName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw systemFileError(errno, path);
    }
    struct CloseFile {
        int fd;
        ~CloseFile() { ::close(fd); }
    } closeFile{fd};
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif

    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw FileSystemError(QStringLiteral("SHA-256 is not available"), path);
    }
    std::vector<unsigned char> buffer(kChunkBytes);
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            // A read interrupted by a signal is retried instead of being reported as a failure.
            if (errno == EINTR) {
                continue;
            }
            throw systemFileError(errno, path);
        }
        // Zero means end of file; an empty file yields the digest of no bytes.
        if (count == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count)) != 1) {
            throw FileSystemError(QStringLiteral("SHA-256 failed"), path);
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1) {
        throw FileSystemError(QStringLiteral("SHA-256 failed"), path);
    }
    // digestLength is 32 for SHA-256, giving 64 characters; toHex writes lower case.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(digestLength)).toHex());
}
