#include "ui/Format.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {
const QLocale& french()
{
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}
} // namespace

QString Format::groupedFrancs(const QVariant& value)
{
    bool ok = false;
    double amount = value.isNull() ? 0.0 : value.toDouble(&ok);
    if (!ok || !std::isfinite(amount))
        amount = 0.0;
    const qint64 whole = qint64(std::floor(amount + 0.5));
    QString text = french().toString(whole);
    // Whatever the locale data says, French grouping uses the narrow no-break space.
    text.replace(french().groupSeparator(), QString(groupSeparator));
    return text;
}

QString Format::groupedAmount(const QVariant& value)
{
    bool ok = false;
    double amount = value.isNull() ? 0.0 : value.toDouble(&ok);
    if (!ok || !std::isfinite(amount))
        amount = 0.0;
    QString text = french().toString(amount, 'f', 3);
    const QString decimal = french().decimalPoint();
    if (text.contains(decimal)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(decimal))
            text.chop(decimal.size());
    }
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    text.replace(french().groupSeparator(), QString(groupSeparator));
    return text;
}

QString Format::formatFrancs(const QVariant& value)
{
    return groupedFrancs(value) + QStringLiteral(" F");
}

QString Format::formatFcfa(const QVariant& value)
{
    return groupedFrancs(value) + QStringLiteral(" FCFA");
}

QString Format::formatSnapshotTime(const QString& timestamp)
{
    if (timestamp.trimmed().isEmpty())
        return {};
    QDateTime when = QDateTime::fromString(timestamp, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(timestamp, Qt::ISODate);
    if (!when.isValid())
        return timestamp;
    return french().toString(when.toLocalTime(), QStringLiteral("d MMM HH:mm"));
}

QString Format::shortDate(const QString& isoDate)
{
    const QDate date = QDate::fromString(isoDate.left(10), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : isoDate;
}

QString Format::longDate(const QDate& date)
{
    return french().toString(date, QStringLiteral("dddd d MMMM yyyy"));
}
