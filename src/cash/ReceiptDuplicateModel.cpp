/*
 * Lists the offline payments recorded on this workstation and renders a duplicate of the chosen
 * one, both as fixed-width text lines and as a print document. load() reads every payment once
 * into m_all and builds an in-memory folded search over receipt number and pupil name. search()
 * and read() then pick up to listLimit indexes into m_all, turn them into display maps in
 * m_receipts, and reset the selection to the first row. m_shown ties each displayed row back to
 * its Receipt, so select(), duplicateLines() and document() rely on indexes from the latest
 * read(). Every change to the list or the selection emits changed().
 */
#include "cash/ReceiptDuplicateModel.h"

#include "cash/AccountStatementModel.h"
#include "cash/CashRegisterRows.h"
#include "ui/Format.h"
#include "ui/VerificationCode.h"

#include <QDateTime>

#include <cmath>

namespace {
// Each label is padded to 21 characters so the values line up in one column. A longer label is not
// cut; it pushes its value to the right.
constexpr int labelWidth = 21;

QString line(const QString& label, const QString& value)
{
    return label.leftJustified(labelWidth) + value;
}

QString numberLabel(qint64 number)
{
    // A payment stored with receipt number 0 has no book number and is labelled "REC-LOCAL" on
    // screen and on paper.
    return number == 0 ? QStringLiteral("REC-LOCAL") : QString::number(number);
}
} // namespace

ReceiptDuplicateModel::ReceiptDuplicateModel(DbService& db, QString siteRoot, QObject* parent)
    : QObject(parent), m_db(db), m_siteRoot(std::move(siteRoot))
{
}

QString ReceiptDuplicateModel::issuedAt(const QString& createdAt)
{
    // Only the first 19 characters are parsed, so trailing fractional seconds are dropped. The ISO
    // form with a 'T' is tried next. Text that neither format can parse is shown exactly as
    // stored.
    QDateTime when = QDateTime::fromString(createdAt.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        when = QDateTime::fromString(createdAt, Qt::ISODate);
    if (!when.isValid())
        return createdAt;
    // The parsed clock value is labelled UTC before conversion, so the shown time moves to the
    // workstation's zone: 09:05 stored shows as 10:05 at UTC+1.
    when.setTimeSpec(Qt::UTC);
    return when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

void ReceiptDuplicateModel::load()
{
    // Read once; each keystroke then searches this list in memory instead of scanning the table again.
    QList<Receipt> all;
    // The list and index are built in locals, so a failed read leaves the previous list, search
    // index and loaded flag untouched.
    FoldedSearch search;
    search.reserve(m_all.size(), 32);
    auto read = m_db.forEachRow(
        QStringLiteral("SELECT p.id, p.student_id, p.amount, p.method, p.receipt_number, p.created_at, "
                       "s.last_name || ' ' || s.first_name FROM offline_payments p JOIN students s ON s.id = p.student_id "
                       "ORDER BY p.created_at DESC, p.id DESC"),
        {}, [&](const SqlStatement& row) {
            // Columns follow the SELECT: id, student_id, amount, method, receipt_number,
            // created_at, then the joined "last first" name. Receipts and search entries are
            // appended in the same newest-first order, which is what lets search results be used
            // as indexes into m_all.
            Receipt receipt{row.integer(0), row.text(1), row.real(2), row.text(3),
                            row.integer(4), row.text(5), row.text(6)};
            search.add(QString::number(receipt.number), receipt.name);
            all.append(std::move(receipt));
        });
    // On a query error nothing changes and m_loaded stays false, so the next search() calls load()
    // again.
    if (!read) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement paiements:" << read.error().message;
        return;
    }
    m_all = std::move(all);
    search.finish();
    m_search = std::move(search);
    m_loaded = true;
    // this-> is required because the local result variable named read hides the member function
    // here.
    this->read({});
}

void ReceiptDuplicateModel::search(const QString& text)
{
    // The first search loads lazily when load() was never called or has failed.
    if (!m_loaded)
        load();
    read(text.trimmed());
}

void ReceiptDuplicateModel::read(const QString& text)
{
    QList<qsizetype> shown;
    // An empty text lists the first listLimit receipts, which are the 50 newest, without using the
    // search index.
    if (text.isEmpty()) {
        for (qsizetype i = 0; i < m_all.size() && shown.size() < listLimit; ++i)
            shown.append(i);
    } else {
        // The number as decimal text, or the name ignoring case (accented letters included).
        shown = m_search.find(text, listLimit);
    }
    QList<QVariantMap> receipts;
    receipts.reserve(shown.size());
    for (const qsizetype index : std::as_const(shown)) {
        const Receipt& receipt = m_all.at(index);
        receipts.append({{QStringLiteral("id"), receipt.id},
                         {QStringLiteral("student_id"), receipt.studentId},
                         {QStringLiteral("amount"), receipt.amount},
                         {QStringLiteral("method"), receipt.method},
                         {QStringLiteral("receipt_number"), receipt.number},
                         {QStringLiteral("created_at"), receipt.createdAt},
                         {QStringLiteral("name"), receipt.name},
                         {QStringLiteral("label"), numberLabel(receipt.number)}});
    }
    m_receipts = std::move(receipts);
    m_shown = std::move(shown);
    // Every new list selects its first row, or nothing when the list is empty, even if the
    // previously selected receipt is still listed.
    m_selected = m_receipts.isEmpty() ? -1 : 0;
    Q_EMIT changed();
}

void ReceiptDuplicateModel::select(int index)
{
    // Out-of-range indexes are ignored, and reselecting the current row emits nothing.
    if (index < 0 || index >= m_receipts.size() || index == m_selected)
        return;
    m_selected = index;
    Q_EMIT changed();
}

QStringList ReceiptDuplicateModel::duplicateLines() const
{
    if (m_selected < 0)
        return {};
    // m_selected indexes the displayed rows, so it is mapped through m_shown to reach the full
    // receipt in m_all.
    const Receipt& r = m_all.at(m_shown.at(m_selected));
    // A 45-dash rule separates the header, the receipt details and the amount.
    const QString rule(45, QLatin1Char('-'));
    return {QStringLiteral("KORVANE"),
            QStringLiteral("SYSTÈME AUTONOME DE CAISSE SCOLAIRE"),
            QStringLiteral("*** DUPLICATA OFFICIEL HORS-LIGNE ***"),
            rule,
            line(QStringLiteral("N° Reçu :"), numberLabel(r.number)),
            line(QStringLiteral("Date d'émission :"), issuedAt(r.createdAt)),
            line(QStringLiteral("Élève :"), r.name.toUpper()),
            line(QStringLiteral("Mode de règlement :"), r.method.toUpper()),
            rule,
            line(QStringLiteral("MONTANT ENCAISSÉ :"), Format::groupedAmount(r.amount) + QStringLiteral(" FCFA")),
            rule,
            QStringLiteral("Authentifié par signature cryptographique locale."),
            QStringLiteral("Ce duplicata certifie le paiement enregistré en caisse.")};
}

PrintDocument ReceiptDuplicateModel::document() const
{
    PrintDocument document;
    document.schoolName = QStringLiteral("KORVANE");
    document.title = QStringLiteral("SYSTÈME AUTONOME DE CAISSE SCOLAIRE");
    // With no selection, the document carries only the school name and the title.
    if (m_selected < 0)
        return document;
    const Receipt& r = m_all.at(m_shown.at(m_selected));
    // The same code as on the receipt handed over at the desk: the service vouches for both papers.
    // A receipt without a number was never issued from a book, so there is nothing to verify.
    if (!m_siteRoot.isEmpty() && r.number > 0)
        document.verificationAddress = VerificationCode::receiptAddress(m_siteRoot, r.number, r.studentId,
                                                                        qint64(std::llround(r.amount)), r.method);
    document.heading(QStringLiteral("*** DUPLICATA OFFICIEL HORS-LIGNE ***"));
    document.pairs({{QStringLiteral("N° Reçu :"), numberLabel(r.number)},
                    {QStringLiteral("Date d'émission :"), issuedAt(r.createdAt)},
                    {QStringLiteral("Élève :"), r.name.toUpper()},
                    {QStringLiteral("Mode de règlement :"), r.method.toUpper()},
                    {QStringLiteral("MONTANT ENCAISSÉ :"), Format::groupedAmount(r.amount) + QStringLiteral(" FCFA")}});
    document.paragraph(QStringLiteral("Authentifié par signature cryptographique locale."));
    document.paragraph(QStringLiteral("Ce duplicata certifie le paiement enregistré en caisse."));
    // The hint is added only when an address was built above, so a duplicate without a code has no
    // verification line.
    if (!document.verificationAddress.isEmpty())
        document.paragraph(VerificationCode::receiptHint(document.verificationAddress));
    return document;
}
