/*
 * Builds the HTML pages the service answers with: escape and paragraph turn plain text into
 * escaped markup, and page wraps an already built body in a complete French-language document with
 * an inline style sheet and a header bar.
 */
#include "Html.h"

namespace html {

// Replaces <, >, & and the double quote with entities, so "a<b" becomes "a&lt;b"; single quotes
// are left as they are.
QString escape(const QString& text)
{
    return text.toHtmlEscaped();
}

QString paragraph(const QString& text)
{
    return QStringLiteral("<p>%1</p>").arg(escape(text));
}

// The title is escaped and appears twice, in <title> and in <h1>, while header and body are
// inserted exactly as given. The multi-argument arg fills %1 to %4 in one pass, so a "%2" typed in
// the title is not replaced by the style sheet.
QString page(const QString& title, const QString& body, const QString& header)
{
    // Built once on the first call and shared by every later page.
    static const QString style = QStringLiteral(
        "body{margin:0;background:#fdfcfa;color:#3a4552;font-family:Manrope,'Segoe UI',sans-serif;line-height:1.55}"
        "header{background:#1f5f4a;color:#fdfcfa;padding:14px 28px;display:flex;justify-content:space-between;"
        "align-items:center;gap:16px;flex-wrap:wrap}"
        "header a{color:#e2efe9}"
        "main{max-width:860px;margin:28px auto;padding:0 24px}"
        "h1{font-family:Lora,Georgia,serif;color:#10151b;font-weight:600}"
        "h2{color:#10151b;font-size:1.1em;margin-top:1.6em}"
        ".card{background:#faf8f4;border:1px solid #ece6da;border-radius:10px;padding:16px 20px;margin:14px 0}"
        ".muted{color:#6b7784}.figure{font-family:'IBM Plex Mono',monospace;color:#10151b;font-size:1.3em}"
        ".caution{background:#f9f1dd;border-color:#b8892f}.danger{background:#f7e4de;border-color:#b1503a}"
        "nav a{margin-right:14px;color:#1f5f4a}"
        "a.button{display:inline-block;background:#1f5f4a;color:#fdfcfa;padding:8px 16px;border-radius:8px;"
        "text-decoration:none}a.button:hover{background:#163f32}"
        "table{border-collapse:collapse;width:100%}td,th{text-align:left;padding:6px 8px;border-bottom:1px solid "
        "#ece6da}");
    return QStringLiteral("<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>%1 — Korvane</title><style>%2</style></head><body>"
                          "<header><strong>Korvane</strong>%3</header><main><h1>%1</h1>%4</main></body></html>")
        .arg(escape(title), style, header, body);
}

} // namespace html
