#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

// A semantic version (major.minor.patch, optional pre-release and build metadata) ordered by
// semver precedence: build metadata is ignored, a pre-release comes before its release.
class SemanticVersion final
{
public:
    // None when the text is not a semantic version; a leading "v" is accepted (release tags).
    static std::optional<SemanticVersion> parse(const QString& text);

    quint64 major() const { return m_major; }
    quint64 minor() const { return m_minor; }
    quint64 patch() const { return m_patch; }
    const QStringList& preRelease() const { return m_preRelease; }
    QString toString() const;

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }

private:
    quint64 m_major = 0;
    quint64 m_minor = 0;
    quint64 m_patch = 0;
    QStringList m_preRelease;
    QString m_build;
};
