/*
 * Holds the school's pupils and the statement of one selected pupil, both read from the local
 * database. load reads the classes and pupils, builds a folded search over the names and selects
 * the first pupil. matching turns search text into positions in the pupil list. select reads the
 * chosen pupil's balance and offline payments into the statement, which document then lays out for
 * printing. select depends on load having filled the pupils and the class names.
 */
#include "cash/AccountStatementModel.h"

#include "cash/CashRegisterRows.h"
#include "host/platform/Clock.h"
#include "ui/Format.h"

#include <algorithm>
#include <numeric>


AccountStatementModel::AccountStatementModel(DbService& db, QObject* parent) : QObject(parent), m_db(db)
{
}

QString AccountStatementModel::receiptLabel(const QVariant& number)
{
    const QString text = number.toString().trimmed();
    // The number is shown only when its text is non-empty and reads as a non-zero whole number. An
    // empty value, "0", or text that does not parse as a number gives the placeholder.
    return text.isEmpty() || number.toLongLong() == 0 ? QStringLiteral("REC-LOCAL") : text;
}

QString AccountStatementModel::pupilLabel(const Pupil& pupil)
{
    // Two lines: the upper-case last and first names, then the short registration made from the
    // id; the pupil table sizes its rows to fit them.
    return (pupil.lastName + QLatin1Char(' ') + pupil.firstName).toUpper() + QLatin1Char('\n')
           + shortRegistration(pupil.id);
}

void AccountStatementModel::load()
{
    QHash<QString, QString> classes;
    auto readClasses = m_db.forEachRow(QStringLiteral("SELECT id, name FROM classes"), {},
                                       [&classes](const SqlStatement& row) { classes.insert(row.text(0), row.text(1)); });
    // The class names are replaced only when the read succeeds; otherwise the previous map is
    // kept.
    if (readClasses)
        m_classes = std::move(classes);
    // Every pupil of the school: read straight from the statement; the list's label is made when drawn.
    QList<Pupil> pupils;
    FoldedSearch search;
    // The size hint is the previous pupil count, which is zero on the first load.
    search.reserve(m_pupils.size(), 24);
    auto read = m_db.forEachRow(
        QStringLiteral("SELECT id, first_name, last_name, class_id FROM students ORDER BY last_name, first_name"), {},
        [&](const SqlStatement& row) {
            const QString first = row.text(1);
            const QString last = row.text(2);
            // Names are added in the same order as the pupils, so each hit of the search is a
            // position in m_pupils.
            search.add(last, first);
            pupils.append({row.text(0), first, last, row.text(3)});
        });
    // On a failed read the earlier pupils, search and statement all stay, and no signal is sent.
    if (!read) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement finances élève:" << read.error().message;
        return;
    }
    m_pupils = std::move(pupils);
    // The index is finished before it replaces the old one, so matching never sees a half-built
    // search.
    search.finish();
    m_search = std::move(search);
    Q_EMIT pupilsChanged();
    // The first pupil in last-name, then first-name order is selected, so the sheet is filled
    // right after loading.
    if (!m_pupils.isEmpty())
        select(m_pupils.first().id);
}

QList<qsizetype> AccountStatementModel::matching(const QString& text) const
{
    const QString wanted = text.trimmed();
    // Blank or spaces-only text lists every pupil: with three pupils, the positions 0, 1 and 2.
    if (!wanted.isEmpty())
        return m_search.find(wanted);
    QList<qsizetype> all(m_pupils.size());
    std::iota(all.begin(), all.end(), qsizetype(0));
    return all;
}

bool AccountStatementModel::select(const QString& studentId)
{
    // A linear search over the loaded pupils; an unknown id returns false and leaves the current
    // statement unchanged.
    const auto found = std::find_if(m_pupils.cbegin(), m_pupils.cend(),
                                    [&studentId](const Pupil& pupil) { return pupil.id == studentId; });
    if (found == m_pupils.cend())
        return false;
    const Pupil* pupil = &*found;
    auto balance = m_db.select(QStringLiteral("SELECT balance FROM student_balances WHERE student_id = $1"), {studentId});
    // Payments are read only if the balance read worked. They come newest first, with the higher
    // id first when two share a timestamp.
    auto payments = balance ? m_db.select(QStringLiteral("SELECT amount, method, receipt_number, created_at FROM "
                                                         "offline_payments WHERE student_id = $1 "
                                                         "ORDER BY created_at DESC, id DESC"),
                                          {studentId})
                            : DbResult<QList<DbRow>>{};
    // Either failure is logged and returns false, and the previous statement is kept.
    if (!balance || !payments) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement finances élève:"
                                            << (!balance ? balance.error().message : payments.error().message);
        return false;
    }
    Statement statement;
    statement.studentId = studentId;
    statement.firstName = pupil->firstName;
    statement.lastName = pupil->lastName;
    statement.className = m_classes.value(pupil->classId);
    if (statement.className.isEmpty())
        statement.className = QStringLiteral("Classe non assignée");
    // A pupil with no balance row gets a balance of 0.
    statement.balance = balance->isEmpty() ? 0.0 : balance->first().value("balance").toDouble();
    for (const DbRow& row : std::as_const(*payments)) {
        // collected sums every offline payment: payments of 5000 and 2500 give 7500.
        statement.collected += row.value("amount").toDouble();
        statement.payments.append({{QStringLiteral("amount"), row.value("amount")},
                                   {QStringLiteral("method"), row.value("method")},
                                   {QStringLiteral("receipt_number"), row.value("receipt_number")},
                                   {QStringLiteral("created_at"), row.value("created_at")}});
    }
    m_statement = std::move(statement);
    Q_EMIT statementChanged();
    return true;
}

PrintDocument AccountStatementModel::document() const
{
    PrintDocument document;
    document.schoolName = QStringLiteral("KORVANE — SERVICE COMPTABILITÉ");
    document.title = QStringLiteral("Relevé de compte individuel & État des versements");
    const Statement& s = m_statement;
    // The date is today's, taken when the document is built.
    document.pairs({{QStringLiteral("Date :"), Format::shortDate(Clock::todayUtc())},
                    {QStringLiteral("Élève :"), (s.lastName + QLatin1Char(' ') + s.firstName).toUpper()},
                    {QStringLiteral("Matricule:"), registration(s.studentId)},
                    {QStringLiteral("Classe :"), s.className},
                    {QStringLiteral("Total Encaissé (Hors-Ligne) :"), Format::groupedAmount(s.collected) + QStringLiteral(" FCFA")},
                    {QStringLiteral("Solde / Reliquat :"), Format::groupedAmount(s.balance) + QStringLiteral(" FCFA")}});
    document.heading(QStringLiteral("Historique des transactions & reçus délivrés :"));
    // With no payments, the printout has a sentence in place of an empty table.
    if (s.payments.isEmpty()) {
        document.paragraph(QStringLiteral("Aucun versement enregistré en local."));
    } else {
        PrintTable table;
        table.headers = {QStringLiteral("Date"), QStringLiteral("N° Reçu"), QStringLiteral("Mode"), QStringLiteral("Montant")};
        // Column 3, the amount, is right-aligned.
        table.rightAligned = {3};
        for (const QVariantMap& p : s.payments)
            table.rows.append({Format::shortDate(p.value(QStringLiteral("created_at")).toString()),
                               receiptLabel(p.value(QStringLiteral("receipt_number"))),
                               p.value(QStringLiteral("method")).toString().toUpper(),
                               Format::groupedAmount(p.value(QStringLiteral("amount"))) + QStringLiteral(" F")});
        document.table(std::move(table));
    }
    document.paragraph(QStringLiteral("Document certifié par le registre local de caisse Korvane."));
    document.paragraph(QStringLiteral("La Caissière / Le Régisseur :\n\n______________________________"));
    return document;
}
