#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

// Verifies files signed in the minisign format against one Ed25519 public key.
// Both signature algorithms are accepted: "Ed" signs the file itself, "ED" signs the
// BLAKE2b-512 digest of the file. The trusted comment is covered by a second signature.
class MinisignVerifier final
{
public:
    struct PublicKey
    {
        QByteArray keyId; // 8 bytes, as stored (little-endian)
        QByteArray key;   // 32 bytes
    };

    struct Signature
    {
        QByteArray algorithm; // "Ed" or "ED"
        QByteArray keyId;     // 8 bytes
        QByteArray signature; // 64 bytes
        QByteArray trustedComment;
        QByteArray globalSignature; // 64 bytes, over signature + trusted comment
    };

    // The configured key: the base64 text of a whole public-key file (the 152-character form),
    // or the 56-character key line itself.
    static std::expected<PublicKey, QString> parsePublicKey(const QString& text);
    // The base64 text of a whole signature file (as a release answer carries it), or the file's text.
    static std::expected<Signature, QString> parseSignature(const QString& text);
    // The key identifier as minisign prints it (16 upper-case hex digits).
    static QString keyIdText(const QByteArray& keyId);

    explicit MinisignVerifier(PublicKey key) : m_key(std::move(key)) {}

    std::expected<void, QString> verify(const QByteArray& data, const Signature& signature) const;
    // Streams the file for "ED"; reads it whole for "Ed".
    std::expected<void, QString> verifyFile(const QString& path, const Signature& signature) const;

private:
    std::expected<void, QString> checkHeader(const Signature& signature) const;
    std::expected<void, QString> checkSignatures(const QByteArray& signedMessage, const Signature& signature) const;

    PublicKey m_key;
};
