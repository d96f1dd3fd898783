/*
 * Turns stored values into the French text the views show: amounts grouped with the narrow
 * no-break space, dates and times in French wording, labels for stored codes, plural counts and a
 * rank for class names. Each function stands alone and takes no state but one French locale built
 * on first use.
 */
#include "ui/Format.h"

#include "ui/ChoiceModel.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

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
    // Adding 0.5 before flooring rounds halves upward: 12500.5 gives 12501, and −2.5 gives −2. A
    // text that does not convert, NaN or infinity counts as 0.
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
    // Three decimals, then trailing zeros are cut: 1500.25 gives "1 500,250" and then "1 500,25",
    // and 12500 gives "12 500,000" and then "12 500", once the bare decimal comma is dropped too.
    QString text = french().toString(amount, 'f', 3);
    const QString decimal = french().decimalPoint();
    if (text.contains(decimal)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(decimal))
            text.chop(decimal.size());
    }
    // A small negative amount such as −0.0001 rounds to "-0,000", which trimming leaves as "-0".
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
    // The millisecond form is tried first, then plain ISO. When neither parses, the text comes
    // back as it was rather than empty.
    QDateTime when = QDateTime::fromString(timestamp, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(timestamp, Qt::ISODate);
    if (!when.isValid())
        return timestamp;
    return french().toString(when.toLocalTime(), QStringLiteral("d MMM HH:mm"));
}

QString Format::shortDate(const QString& isoDate)
{
    // Only the first ten characters are read, so a full timestamp shows its date part.
    const QDate date = QDate::fromString(isoDate.left(10), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : isoDate;
}

QString Format::longDate(const QDate& date)
{
    return french().toString(date, QStringLiteral("dddd d MMMM yyyy"));
}

QString Format::paymentMethodLabel(const QString& code)
{
    if (code == QLatin1String("ESPECES"))
        return QStringLiteral("Espèces");
    if (code == QLatin1String("MOBILE_MONEY"))
        return QStringLiteral("Mobile Money");
    if (code == QLatin1String("CHEQUE"))
        return QStringLiteral("Chèque");
    return code;
}

QString Format::syncStatusLabel(const QString& code)
{
    if (code == QLatin1String("PENDING"))
        return QStringLiteral("En attente");
    if (code == QLatin1String("SYNCED"))
        return QStringLiteral("Synchronisé");
    if (code == QLatin1String("FAILED"))
        return QStringLiteral("Refusé");
    return code;
}

QString Format::schoolNumber(const QString& pupilId, int digits)
{
    // An id shorter than `digits` is used whole.
    return QStringLiteral("MAT-") + pupilId.left(digits).toUpper();
}


QString Format::count(qint64 n, const QString& singular, const QString& plural)
{
    // Counts from −1 to 1 take the singular. With no plural given, an "s" is added to the
    // singular: 3 with "retard" gives "3 retards".
    const QString word = (n <= 1 && n >= -1) ? singular : (plural.isEmpty() ? singular + QLatin1Char('s') : plural);
    return QString::number(n) + QLatin1Char(' ') + word;
}

int Format::classLevelRank(const QString& className)
{
    const QString key = ChoiceSearch::fold(className.trimmed());
    // The first pattern that matches wins. Each is anchored at the start and ends on a word
    // boundary, so "6eme A" and "1ere S" match but "60" does not.
    static const QList<QPair<int, QRegularExpression>> levels{
        {0, QRegularExpression(QStringLiteral("^(6\\s*(e|eme|em|ieme)?|sixieme)\\b"))},
        {1, QRegularExpression(QStringLiteral("^(5\\s*(e|eme|em|ieme)?|cinquieme)\\b"))},
        {2, QRegularExpression(QStringLiteral("^(4\\s*(e|eme|em|ieme)?|quatrieme)\\b"))},
        {3, QRegularExpression(QStringLiteral("^(3\\s*(e|eme|em|ieme)?|troisieme)\\b"))},
        {4, QRegularExpression(QStringLiteral("^(2\\s*(nde|de|nd)?|seconde)\\b"))},
        {5, QRegularExpression(QStringLiteral("^(1\\s*(ere|re|er)?|premiere)\\b"))},
        {6, QRegularExpression(QStringLiteral("^(t\\s*(le|erm)?|terminale)\\b"))},
    };
    for (const auto& [rank, pattern] : levels) {
        if (pattern.match(key).hasMatch())
            return rank;
    }
    // Any other name ranks after Terminale, here 7, so it sorts last.
    return int(levels.size());
}

QString Format::searchTypeLabel(const QString& type)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("student"), QStringLiteral("Élève")},
        {QStringLiteral("eleve"), QStringLiteral("Élève")},
        {QStringLiteral("staff"), QStringLiteral("Personnel")},
        {QStringLiteral("employee"), QStringLiteral("Personnel")},
        {QStringLiteral("personnel"), QStringLiteral("Personnel")},
        {QStringLiteral("teacher"), QStringLiteral("Enseignant")},
        {QStringLiteral("enseignant"), QStringLiteral("Enseignant")},
        {QStringLiteral("document"), QStringLiteral("Document")},
        {QStringLiteral("receipt"), QStringLiteral("Reçu")},
        {QStringLiteral("class"), QStringLiteral("Classe")},
        {QStringLiteral("parent"), QStringLiteral("Parent")},
    };
    // The lookup is by lowercase, so "Student" and "STUDENT" both give "Élève".
    const auto it = labels.constFind(type.toLower());
    if (it != labels.constEnd())
        return *it;
    // An unknown type only gets its first letter capitalised: "invoice" gives "Invoice".
    return type.left(1).toUpper() + type.mid(1);
}
