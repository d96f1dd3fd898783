/*
 * Builds the Line records that service-figure pages show, and reads service JSON leniently into
 * numbers, texts, class names and pupil labels. Absent or malformed values fall back to empty
 * text, "0" or "—" rather than failing. All numbers are written through decimal(), with at most
 * two decimals and a decimal comma.
 */
#include "ui/FigureSections.h"

#include "ui/Format.h"

#include <QLocale>
#include <QUrl>

#include <cmath>

namespace Figures {

Line tile(const QString& caption, const QString& value, Tone tone, const QString& hint)
{
    Line line;
    line.kind = Kind::Tile;
    line.label = caption;
    line.value = value;
    line.tone = tone;
    line.hint = hint;
    return line;
}

Line row(const QString& label, const QString& value, Tone tone)
{
    Line line;
    line.kind = Kind::Row;
    line.label = label;
    line.value = value;
    line.tone = tone;
    return line;
}

Line note(const QString& text, Tone tone)
{
    Line line;
    line.kind = Kind::Note;
    line.label = text;
    line.tone = tone;
    return line;
}

Line link(const QString& text, const QString& path)
{
    Line line;
    line.kind = Kind::Link;
    line.linkText = text;
    line.link = path;
    return line;
}

// A string is trimmed before parsing, so " 12 " reads as 12; a value that parses to infinity or
// NaN is treated as none.
std::optional<double> number(const QJsonValue& value)
{
    double result = 0;
    if (value.isDouble()) {
        result = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        result = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

double numberOr0(const QJsonValue& value)
{
    return number(value).value_or(0.0);
}

QString decimal(double value)
{
    // Rounds to hundredths first, then strips trailing zeros only back to the point: 10.00 gives
    // "10.0", "10." and then "10", never "1".
    const double rounded = std::round(value * 100.0) / 100.0;
    QString text = QString::number(rounded, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A small negative such as -0.004 rounds to -0 and prints as "-0.00", then "-0", which becomes
    // "0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString count(const QJsonValue& value)
{
    return decimal(numberOr0(value));
}

QString mark(const QJsonValue& value)
{
    const auto n = number(value);
    return n ? decimal(*n) + QStringLiteral("/20") : QStringLiteral("—");
}

QString francs(const QJsonValue& value)
{
    return Format::formatFrancs(numberOr0(value));
}

QString percent(const QJsonValue& value)
{
    return decimal(numberOr0(value)) + QLatin1Char('%');
}

QJsonObject object(const QJsonObject& parent, const char* key)
{
    return parent.value(QLatin1StringView(key)).toObject();
}

QJsonArray list(const QJsonObject& parent, const char* key)
{
    return parent.value(QLatin1StringView(key)).toArray();
}

QString text(const QJsonObject& parent, const char* key)
{
    const QJsonValue value = parent.value(QLatin1StringView(key));
    if (value.isString())
        return value.toString();
    // Numbers come out through decimal(), so 2.456 gives "2,46".
    if (value.isDouble())
        return decimal(value.toDouble());
    return {};
}

QString className(const QJsonObject& row)
{
    const QJsonValue classe = row.value(QLatin1StringView("classe"));
    // The class may be an object with a nom member or a plain string; both forms are trimmed.
    if (classe.isObject())
        return text(classe.toObject(), "nom").trimmed();
    if (classe.isString())
        return classe.toString().trimmed();
    return {};
}

QString fullNameCapitals(const QString& prenom, const QString& nom)
{
    // The surname is uppercased with French rules; the outer trim drops the space when a part is
    // empty, so an empty first name and "koné" give "KONÉ".
    static const QLocale french(QLocale::French, QLocale::France);
    return (prenom.trimmed() + QLatin1Char(' ') + french.toUpper(nom.trimmed())).trimmed();
}

QString pupilLabel(const QJsonObject& row)
{
    const QString classe = className(row);
    return fullNameCapitals(text(row, "prenom"), text(row, "nom")) + QStringLiteral(" (") +
           (classe.isEmpty() ? QStringLiteral("—") : classe) + QLatin1Char(')');
}

QString encode(const QString& value)
{
    // QUrl::toPercentEncoding yields UTF-8 with only unreserved characters left as they are, so
    // the result is ASCII and "/" becomes "%2F".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString portalTodayLink(const QString& label)
{
    return QStringLiteral("/page-web?path=") + encode(QStringLiteral("/today")) + QStringLiteral("&label=") +
           encode(label);
}

} // namespace Figures
