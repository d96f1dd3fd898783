#pragma once

#include "host/platform/LinkOpener.h"

// Opens addresses with the desktop's default application.
class DesktopLinkOpener final : public LinkOpener
{
public:
    bool open(const QUrl& url) override;
};
