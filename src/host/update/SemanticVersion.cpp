/*
 * Parses semantic-version text into numeric core fields, pre-release identifiers and build
 * metadata, and orders versions by semver precedence. parse cuts off the build part after '+'
 * first, so a '-' inside it is never taken for a pre-release. It then takes the pre-release after
 * the first '-', and the remaining core must be exactly three numbers. The ordering ignores
 * m_build, so versions that differ only in build metadata compare equal.
 */
#include "host/update/SemanticVersion.h"

namespace {
bool isNumericIdentifier(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool isValidIdentifier(const QString& id)
{
    // Empty identifiers fail, so "1.2.3-", "1.2.3+" or "1.2.3-rc..1" are rejected by parse.
    if (id.isEmpty())
        return false;
    for (QChar c : id) {
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}

// Example: "07" is rejected and "0" accepted. A number too large for 64 bits makes toULongLong
// fail, which also gives none.
std::optional<quint64> numberPart(const QString& text)
{
    // Leading zeros are not allowed, except for 0 itself.
    if (!isNumericIdentifier(text) || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// Compares numeric identifiers by value without overflowing: a longer digit string is larger.
std::strong_ordering compareNumeric(const QString& a, const QString& b)
{
    // Example: "10" beats "9" on length alone, while "12" against "19" falls to the text
    // comparison and ranks lower. This relies on parse having rejected leading zeros.
    if (a.size() != b.size())
        return a.size() <=> b.size();
    return QString::compare(a, b) <=> 0;
}
} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& input)
{
    QString text = input.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);

    SemanticVersion version;
    // Example: "v1.2.3-rc.1+build.5" gives build "build.5", pre-release ["rc", "1"] and core
    // "1.2.3".
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    if (plus >= 0) {
        version.m_build = text.mid(plus + 1);
        text.truncate(plus);
        for (const QString& id : version.m_build.split(QLatin1Char('.'))) {
            if (!isValidIdentifier(id))
                return std::nullopt;
        }
    }
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        // Everything after the first '-' is pre-release, so "1.2.3-x-y" has the single identifier
        // "x-y".
        version.m_preRelease = text.mid(dash + 1).split(QLatin1Char('.'));
        text.truncate(dash);
        for (const QString& id : std::as_const(version.m_preRelease)) {
            // A numeric pre-release identifier with a leading zero, such as "rc.01", is rejected;
            // compareNumeric depends on this.
            if (!isValidIdentifier(id) || (isNumericIdentifier(id) && id.size() > 1 && id.front() == QLatin1Char('0')))
                return std::nullopt;
        }
    }
    const QStringList core = text.split(QLatin1Char('.'));
    if (core.size() != 3)
        return std::nullopt;
    const auto major = numberPart(core.at(0));
    const auto minor = numberPart(core.at(1));
    const auto patch = numberPart(core.at(2));
    if (!major || !minor || !patch)
        return std::nullopt;
    version.m_major = *major;
    version.m_minor = *minor;
    version.m_patch = *patch;
    return version;
}

QString SemanticVersion::toString() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
    if (!m_preRelease.isEmpty())
        text += QLatin1Char('-') + m_preRelease.join(QLatin1Char('.'));
    if (!m_build.isEmpty())
        text += QLatin1Char('+') + m_build;
    return text;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const
{
    if (auto c = m_major <=> other.m_major; c != 0)
        return c;
    if (auto c = m_minor <=> other.m_minor; c != 0)
        return c;
    if (auto c = m_patch <=> other.m_patch; c != 0)
        return c;
    // A version without pre-release ranks above any pre-release of it.
    if (m_preRelease.isEmpty() || other.m_preRelease.isEmpty())
        return other.m_preRelease.size() == 0
                   ? (m_preRelease.isEmpty() ? std::strong_ordering::equal : std::strong_ordering::less)
                   : std::strong_ordering::greater;
    // Pairs of identifiers are compared up to the shorter list, and the first difference decides.
    // Example: "1.0.0-alpha.1" < "1.0.0-alpha.beta", because numeric "1" ranks below "beta".
    const qsizetype shared = std::min(m_preRelease.size(), other.m_preRelease.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const QString& a = m_preRelease.at(i);
        const QString& b = other.m_preRelease.at(i);
        const bool aNum = isNumericIdentifier(a);
        const bool bNum = isNumericIdentifier(b);
        if (aNum && bNum) {
            if (auto c = compareNumeric(a, b); c != 0)
                return c;
        } else if (aNum != bNum) {
            // Numeric identifiers rank below alphanumeric ones.
            return aNum ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (int c = QString::compare(a, b, Qt::CaseSensitive); c != 0) {
            return c <=> 0;
        }
    }
    // When all shared identifiers are equal, the longer list ranks higher, so "1.0.0-alpha" <
    // "1.0.0-alpha.1".
    return m_preRelease.size() <=> other.m_preRelease.size();
}
