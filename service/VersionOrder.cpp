/*
 * Reads release version strings into numeric parts plus a pre-release identifier list, and orders
 * two of them. ReleaseVersion::read checks the overall shape with one pattern, then number and a
 * leading-zero test reject what the pattern lets through. isNewerThan compares major, minor and
 * patch in turn, and falls back on comparePreRelease only when all three match and both sides
 * carry a pre-release.
 */
#include "VersionOrder.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Gives none for an empty part, for a leading zero such as "07", or for digits too large for 64
// bits, which toULongLong reports as a failure.
std::optional<quint64> number(const QString& part)
{
    // Semantic versions forbid leading zeros ("01").
    if (part.isEmpty() || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
        return std::nullopt;
    bool ok = false;
    const quint64 value = part.toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// Only ASCII digits count, so an identifier holding any other Unicode digit is treated as a word.
bool isNumeric(const QString& identifier)
{
    return !identifier.isEmpty() &&
           std::all_of(identifier.begin(), identifier.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// -1, 0 or 1, as one pre-release identifier list orders against another (both non-empty).
int comparePreRelease(const QStringList& left, const QStringList& right)
{
    const qsizetype shared = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const QString& a = left.at(i);
        const QString& b = right.at(i);
        if (a == b)
            continue;
        const bool aNumeric = isNumeric(a);
        const bool bNumeric = isNumeric(b);
        if (aNumeric && bNumeric) {
            // Compare as numbers of any length: the shorter digit string is the smaller number.
            if (a.size() != b.size())
                return a.size() < b.size() ? -1 : 1;
            // Equal lengths: read rejects leading zeros, so text order matches numeric order here,
            // e.g. "12" before "19".
            return a < b ? -1 : 1;
        }
        if (aNumeric != bNumeric)
            return aNumeric ? -1 : 1; // numbers come before words
        return a < b ? -1 : 1;        // ASCII order
    }
    // All shared identifiers are equal, so the longer list is newer: "alpha" comes before
    // "alpha.1".
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

} // namespace

std::optional<ReleaseVersion> ReleaseVersion::read(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral(
        "^v?([0-9]+)\\.([0-9]+)\\.([0-9]+)(?:-([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*))?(?:\\+[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)?$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    ReleaseVersion version;
    const auto major = number(match.captured(1));
    const auto minor = number(match.captured(2));
    const auto patch = number(match.captured(3));
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    // Build metadata after "+" is matched but not captured, so it is dropped here and never
    // affects ordering.
    if (match.hasCaptured(4)) {
        version.preRelease = match.captured(4).split(QLatin1Char('.'));
        for (const QString& identifier : version.preRelease) {
            if (isNumeric(identifier) && identifier.size() > 1 && identifier.startsWith(QLatin1Char('0')))
                return std::nullopt; // a numeric identifier with a leading zero
        }
    }
    return version;
}

bool ReleaseVersion::isNewerThan(const ReleaseVersion& other) const
{
    if (major != other.major)
        return major > other.major;
    if (minor != other.minor)
        return minor > other.minor;
    if (patch != other.patch)
        return patch > other.patch;
    // A release outranks its pre-releases, so 1.0.0 is newer than 1.0.0-rc.1, while two equal
    // releases are not newer than each other.
    if (preRelease.isEmpty() || other.preRelease.isEmpty())
        return preRelease.isEmpty() && !other.preRelease.isEmpty();
    // Example: rc.10 against rc.2 gives "10" against "2"; the longer digit string wins, the result
    // is 1, and rc.10 is newer.
    return comparePreRelease(preRelease, other.preRelease) > 0;
}
