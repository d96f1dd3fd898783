#pragma once

#include <QString>

// The site's pages: small, self-contained HTML in the product's colours.
namespace html {

QString escape(const QString& text);
QString paragraph(const QString& text);
// A complete page; body is HTML already escaped by the caller.
QString page(const QString& title, const QString& body, const QString& header = {});

} // namespace html
