// The one place where the window turns byte strings into Qt's text and back.
// Paths, names and cell texts stay bytes everywhere else: they are decoded
// only to be drawn, and kept exactly (as QByteArray) in item data, so that a
// name that is not UTF-8 still leads to its own file.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <string>
#include <string_view>

namespace kwelt {

// The item data role under which list and combo box items keep their bytes
// (a path, a name, a mask).
inline constexpr int kPathRole = Qt::UserRole;

// Bytes to text for display; invalid UTF-8 shows as replacement characters.
inline QString displayText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Text to UTF-8 bytes, for messages made of shown text.
inline std::string utf8Bytes(const QString& text) { return text.toStdString(); }

// Bytes kept exactly, as item data holds them, and back.
inline QByteArray byteArray(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline std::string bytesOf(const QByteArray& bytes) { return bytes.toStdString(); }
inline std::string bytesOf(const QVariant& data) { return data.toByteArray().toStdString(); }

// A file name as Qt's dialogs and the command line give it, in the system's
// encoding of file names, and back.
inline std::string fileNameBytes(const QString& name) {
    return QFile::encodeName(name).toStdString();
}
inline QString fileNameText(std::string_view bytes) { return QFile::decodeName(byteArray(bytes)); }

// A local file's path as a file URL, its bytes percent-encoded, so that the
// desktop's opener gets the very name; doubled separators ("//name" below
// the root) are single in the URL, which names the same file.
inline QUrl localFileUrl(std::string_view path) {
    std::string single;
    single.reserve(path.size());
    for (char c : path)
        if (!(c == '/' && !single.empty() && single.back() == '/')) single += c;
    const QByteArray encoded = byteArray(single).toPercentEncoding("/");
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + encoded, QUrl::StrictMode);
}

// The path a local file URL names, as bytes (a file manager's drop); empty
// for a URL that names no local file.
inline std::string localPathBytes(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    return bytesOf(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

}  // namespace kwelt
