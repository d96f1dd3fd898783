/*
 * Parses minisign public keys and signature files into their raw fields, then checks a package
 * against the configured key with libsodium. verify and verifyFile first compare key identifiers
 * in checkHeader. checkSignatures then checks the signature over the data, or over its BLAKE2b
 * digest for "ED", and the global signature over the signature plus the comment. Every failure
 * comes back as a French message in the unexpected branch.
 */
#include "host/update/MinisignVerifier.h"

#include <QFile>
#include <QList>

#include <algorithm>

#include <sodium.h>

namespace {
constexpr qsizetype keyIdBytes = 8;
// Each decoded line starts with a 2-byte algorithm tag and an 8-byte key identifier. A key line is
// therefore 2 + 8 + 32 = 42 bytes (56 base64 characters), and a signature line is 2 + 8 + 64 = 74
// bytes.
constexpr qsizetype publicKeyLineBytes = 2 + keyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr qsizetype signatureLineBytes = 2 + keyIdBytes + crypto_sign_BYTES;
const QByteArray trustedPrefix = QByteArrayLiteral("trusted comment: ");
const QByteArray untrustedPrefix = QByteArrayLiteral("untrusted comment: ");

// Surrounding whitespace is trimmed, and decoding aborts on any character outside the base64
// alphabet. An empty result is also an error, so blank text never yields a zero-length field.
std::expected<QByteArray, QString> strictBase64(const QByteArray& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::unexpected(QStringLiteral("texte base64 invalide"));
    return decoded.decoded;
}

// Drops one trailing '\r' per line so CRLF files parse like LF ones. Trailing blank lines are
// removed so a final newline does not change the line count that callers check. Example:
// "a\r\nb\n" gives ["a", "b"].
QList<QByteArray> textLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
    }
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// sodium_init returns 1 when libsodium is already initialised, so calling it before every check is
// harmless, and only a negative result is a failure.
bool ensureSodium()
{
    return sodium_init() >= 0;
}
} // namespace

std::expected<MinisignVerifier::PublicKey, QString> MinisignVerifier::parsePublicKey(const QString& text)
{
    const QByteArray input = text.trimmed().toLatin1();
    if (input.isEmpty())
        return std::unexpected(QStringLiteral("clé publique de mise à jour absente"));
    auto decoded = strictBase64(input);
    if (!decoded)
        return std::unexpected(QStringLiteral("clé publique illisible : ") + decoded.error());

    QByteArray keyLine;
    // A decoded length of exactly 42 bytes means the key line itself was given. Any other length
    // is read as the decoded text of a whole key file.
    if (decoded->size() == publicKeyLineBytes) {
        keyLine = *decoded;
    } else {
        // The whole file: an untrusted comment, then the key line in base64.
        const QList<QByteArray> lines = textLines(*decoded);
        if (lines.size() != 2 || !lines.at(0).startsWith(untrustedPrefix))
            return std::unexpected(QStringLiteral("clé publique illisible : format inattendu"));
        auto line = strictBase64(lines.at(1));
        if (!line)
            return std::unexpected(QStringLiteral("clé publique illisible : ") + line.error());
        keyLine = *line;
    }
    // Example: a 42-byte line of "Ed", then 8 identifier bytes, then 32 key bytes, yields keyId =
    // bytes 2..9 and key = bytes 10..41.
    if (keyLine.size() != publicKeyLineBytes || !keyLine.startsWith("Ed"))
        return std::unexpected(QStringLiteral("clé publique illisible : ce n'est pas une clé Ed25519 minisign"));
    return PublicKey{keyLine.mid(2, keyIdBytes), keyLine.mid(2 + keyIdBytes)};
}

std::expected<MinisignVerifier::Signature, QString> MinisignVerifier::parseSignature(const QString& text)
{
    const QByteArray input = text.trimmed().toUtf8();
    if (input.isEmpty())
        return std::unexpected(QStringLiteral("signature absente"));
    QByteArray fileText = input;
    if (!input.startsWith(untrustedPrefix)) {
        auto decoded = strictBase64(input);
        if (!decoded)
            return std::unexpected(QStringLiteral("signature illisible : ") + decoded.error());
        fileText = *decoded;
    }
    const QList<QByteArray> lines = textLines(fileText);
    // The four lines come in a fixed order: untrusted comment, signature line, trusted-comment
    // line, global signature.
    if (lines.size() != 4 || !lines.at(0).startsWith(untrustedPrefix) || !lines.at(2).startsWith(trustedPrefix))
        return std::unexpected(QStringLiteral("signature illisible : format inattendu"));

    auto sigLine = strictBase64(lines.at(1));
    if (!sigLine || sigLine->size() != signatureLineBytes)
        return std::unexpected(QStringLiteral("signature illisible : ligne de signature invalide"));
    auto global = strictBase64(lines.at(3));
    if (!global || global->size() != crypto_sign_BYTES)
        return std::unexpected(QStringLiteral("signature illisible : signature du commentaire invalide"));

    Signature signature;
    signature.algorithm = sigLine->left(2);
    signature.keyId = sigLine->mid(2, keyIdBytes);
    signature.signature = sigLine->mid(2 + keyIdBytes);
    // Only the text after the prefix is kept, and checkSignatures verifies the global signature
    // over exactly these bytes.
    signature.trustedComment = lines.at(2).mid(trustedPrefix.size());
    signature.globalSignature = *global;
    if (signature.algorithm != "Ed" && signature.algorithm != "ED")
        return std::unexpected(QStringLiteral("signature illisible : algorithme inconnu"));
    return signature;
}

QString MinisignVerifier::keyIdText(const QByteArray& keyId)
{
    // Stored identifiers are little-endian, so the bytes are reversed before hex encoding.
    // Example: stored 01 02 03 04 05 06 07 08 prints as "0807060504030201".
    QByteArray reversed(keyId.size(), '\0');
    std::reverse_copy(keyId.cbegin(), keyId.cend(), reversed.begin());
    return QString::fromLatin1(reversed.toHex().toUpper());
}

std::expected<void, QString> MinisignVerifier::checkHeader(const Signature& signature) const
{
    if (!ensureSodium())
        return std::unexpected(QStringLiteral("bibliothèque cryptographique indisponible"));
    // Runs before any signature check, so a package signed with another key reports both
    // identifiers rather than a bare invalid-signature message.
    if (signature.keyId != m_key.keyId)
        return std::unexpected(QStringLiteral("signature faite avec une autre clé (%1, attendue %2)")
                                   .arg(keyIdText(signature.keyId), keyIdText(m_key.keyId)));
    return {};
}

std::expected<void, QString> MinisignVerifier::checkSignatures(const QByteArray& signedMessage,
                                                               const Signature& signature) const
{
    const auto* key = reinterpret_cast<const unsigned char*>(m_key.key.constData());
    // Checks the Ed25519 signature over the message first, then the global signature over the 64
    // signature bytes followed by the comment bytes. Each failure has its own message.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.signature.constData()),
                                    reinterpret_cast<const unsigned char*>(signedMessage.constData()),
                                    quint64(signedMessage.size()), key) != 0)
        return std::unexpected(QStringLiteral("signature invalide pour ce paquet"));

    const QByteArray global = signature.signature + signature.trustedComment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.globalSignature.constData()),
                                    reinterpret_cast<const unsigned char*>(global.constData()), quint64(global.size()),
                                    key) != 0)
        return std::unexpected(QStringLiteral("commentaire de confiance falsifié"));
    return {};
}

std::expected<void, QString> MinisignVerifier::verify(const QByteArray& data, const Signature& signature) const
{
    if (auto header = checkHeader(signature); !header)
        return header;
    // "Ed" signs the data as it is. The only other tag parseSignature admits, "ED", signs a
    // 64-byte unkeyed BLAKE2b digest of the data.
    if (signature.algorithm == "Ed")
        return checkSignatures(data, signature);

    QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), size_t(digest.size()),
                       reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()), nullptr, 0);
    return checkSignatures(digest, signature);
}

std::expected<void, QString> MinisignVerifier::verifyFile(const QString& path, const Signature& signature) const
{
    if (auto header = checkHeader(signature); !header)
        return header;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("paquet illisible : ") + file.errorString());
    if (signature.algorithm == "Ed")
        return checkSignatures(file.readAll(), signature);

    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // Hashes 64 KiB at a time so a large package is never held in memory whole. An empty read with
    // an error set stops with the device's message.
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return std::unexpected(QStringLiteral("paquet illisible : ") + file.errorString());
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                  quint64(chunk.size()));
    }
    QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), size_t(digest.size()));
    return checkSignatures(digest, signature);
}
