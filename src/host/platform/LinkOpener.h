#pragma once

#include <QList>
#include <QUrl>

// Hands an address to the system's default application for its scheme.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// Test double: records every address it was given.
class RecordingLinkOpener final : public LinkOpener
{
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};
