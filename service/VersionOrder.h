#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The stand-in's own reading of release versions, written apart from the client's updater so that a
// fault in the client's ordering shows up in the update tests instead of being shared by both ends.
struct ReleaseVersion
{
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease; // empty for a release

    // "1.3.0", "v1.3.0", "2.0.0-rc.1+build.5"; none for anything else.
    static std::optional<ReleaseVersion> read(const QString& text);
    // Semantic-version precedence: build metadata ignored, a pre-release before its release.
    bool isNewerThan(const ReleaseVersion& other) const;
};
