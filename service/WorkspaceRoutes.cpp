// Navigation menus and search, the assistant.
#include "Accounts.h"
#include "Assistant.h"
#include "Http.h"
#include "Menu.h"
#include "Routes.h"
#include "ServiceServer.h"
#include "Text.h"

#include <QJsonArray>

namespace {

// Turns the authenticated session into its account; a session whose user no longer exists is
// answered with 401 instead of a menu.
Account sessionAccount(SqliteConnection& db, const Session& session)
{
    auto account = accounts::byId(db, session.userId);
    if (!account)
        http::fail(401, QStringLiteral("Session expirée ou invalide. Veuillez vous reconnecter."));
    return *account;
}

// The menu sections and the role label both come from the account's role, and the school year is
// read from the settings table. The store access object lives for the whole handler, so db stays
// usable while the answer is built.
void navigation(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    const Account account = sessionAccount(db, service.authenticate(db, req));
    http::sendJson(res,
                   QJsonObject{
                       {QStringLiteral("success"), true},
                       {QStringLiteral("data"),
                        QJsonObject{{QStringLiteral("sections"), menu::sectionsFor(account)},
                                    {QStringLiteral("etablissement"), accounts::etablissementJson(account)},
                                    {QStringLiteral("annee_scolaire"), sql::setting(db, QStringLiteral("school_year"))},
                                    {QStringLiteral("role"), account.role},
                                    {QStringLiteral("role_label"), accounts::roleLabel(account.role)}}},
                   });
}

// Every search hit has these same four fields. Receipts, classes and employees get a kind prefix
// on their id ("recu-", "classe-", "employe-"), while students and documents use their own id.
QJsonObject result(const QString& id, const QString& type, const QString& title, const QString& subtitle)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("subtitle"), subtitle}};
}

// Documents of the school that the portal publishes.
struct Document
{
    const char* id;
    const char* title;
    const char* subtitle;
};
// These are matched on their folded title only; the id and subtitle are never searched.
const Document kDocuments[] = {
    {"reglement-interieur", "Règlement intérieur", "Document · à signer par les parents à l'inscription"},
    {"calendrier-scolaire", "Calendrier scolaire", "Document · dates des congés et des examens"},
    {"liste-fournitures", "Liste des fournitures par classe", "Document · rentrée scolaire"},
    {"tarifs-scolarite", "Tarifs de scolarité", "Document · frais d'inscription et scolarité par niveau"},
    {"charte-informatique", "Charte informatique", "Document · usage de la salle informatique"},
};

void search(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    // Both query checks run before the store is opened and the caller authenticated. The length is
    // measured on the folded text, so a one-letter query is refused with 422.
    if (!req.has_param("q"))
        http::fail(422, QStringLiteral("Paramètre de recherche « q » manquant."));
    const QString query = http::param(req, "q");
    const QString folded = text::fold(query);
    if (folded.size() < 2)
        http::fail(422, QStringLiteral("La recherche demande au moins 2 caractères."));
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    service.authenticate(db, req);

    // Percent and underscore are removed before the text is wrapped in %, so a query like "50%"
    // becomes "%50%" and the typed characters cannot act as LIKE wildcards.
    QString like = folded;
    like.replace(QLatin1Char('%'), QString()).replace(QLatin1Char('_'), QString());
    like = QLatin1Char('%') + like + QLatin1Char('%');
    QJsonArray results;

    // A positive whole number, spaces trimmed, is also looked up as an exact receipt number, e.g.
    // "1042" gives the hit "recu-1042". Zero, negatives and non-numbers skip this lookup.
    bool isNumber = false;
    const qint64 number = query.trimmed().toLongLong(&isNumber);
    if (isNumber && number > 0) {
        for (const DbRow& row :
             sql::select(db,
                         QStringLiteral(
                             "SELECT p.receipt_number, p.amount, p.paid_at, s.last_name, s.first_name FROM payments p "
                             "JOIN students s ON s.id = p.student_id WHERE p.receipt_number = $1"),
                         {number}))
            results.append(result(QStringLiteral("recu-%1").arg(number), QStringLiteral("receipt"),
                                  QStringLiteral("Reçu n°%1").arg(number),
                                  QStringLiteral("%1 %2 · %3 · %4")
                                      .arg(row.value(QStringLiteral("last_name")).toString(),
                                           row.value(QStringLiteral("first_name")).toString(),
                                           text::francs(row.value(QStringLiteral("amount")).toLongLong()),
                                           row.value(QStringLiteral("paid_at")).toString().left(10))));
    }
    // Students match on the search key or on an id equal to the trimmed raw query, not the folded
    // one. At most 8 are returned, ordered by last and first name.
    for (const DbRow& row : sql::select(
             db,
             QStringLiteral("SELECT s.id, s.first_name, s.last_name, c.name AS classe, b.balance FROM students s "
                            "LEFT JOIN classes c ON c.id = s.class_id LEFT JOIN balances b ON b.student_id = s.id "
                            "WHERE s.search_key LIKE $1 OR s.id = $2 ORDER BY s.last_name, s.first_name LIMIT 8"),
             {like, query.trimmed()})) {
        // A student with no balance row reads as 0 and shows "compte soldé". A negative balance
        // shows the amount still owed, e.g. -15000 is shown as "reste à payer" with 15000.
        const qint64 balance = row.value(QStringLiteral("balance")).toLongLong();
        // The subtitle shows the class, then the first six characters of the id in upper case
        // after "MAT-", then the balance state.
        results.append(result(row.value(QStringLiteral("id")).toString(), QStringLiteral("student"),
                              QStringLiteral("%1 %2").arg(row.value(QStringLiteral("last_name")).toString(),
                                                          row.value(QStringLiteral("first_name")).toString()),
                              QStringLiteral("%1 · MAT-%2 · %3")
                                  .arg(row.value(QStringLiteral("classe")).toString(),
                                       row.value(QStringLiteral("id")).toString().left(6).toUpper(),
                                       balance < 0 ? QStringLiteral("reste à payer ") + text::francs(-balance)
                                                   : QStringLiteral("compte soldé"))));
    }
    // Every class is loaded and filtered here on its folded name rather than in SQL, so this group
    // has no limit. The LEFT JOIN gives an empty class a pupil count of 0.
    for (const DbRow& row : sql::select(db, QStringLiteral("SELECT c.id, c.name, COUNT(s.id) AS pupils FROM classes c "
                                                           "LEFT JOIN students s ON s.class_id = c.id GROUP BY c.id")))
        if (text::fold(row.value(QStringLiteral("name")).toString()).contains(folded))
            results.append(
                result(QStringLiteral("classe-") + row.value(QStringLiteral("id")).toString(), QStringLiteral("class"),
                       row.value(QStringLiteral("name")).toString(),
                       QStringLiteral("Classe · %1 élèves").arg(row.value(QStringLiteral("pupils")).toLongLong())));
    for (const DbRow& row : sql::select(
             db,
             QStringLiteral("SELECT id, first_name, last_name, role, kind FROM employees WHERE search_key LIKE $1 "
                            "ORDER BY last_name LIMIT 5"),
             {like})) {
        // Only kind "enseignant" makes a teacher; any other kind is listed as staff, with its role
        // in the subtitle.
        const bool teacher = row.value(QStringLiteral("kind")).toString() == QLatin1String("enseignant");
        results.append(result(QStringLiteral("employe-") + row.value(QStringLiteral("id")).toString(),
                              teacher ? QStringLiteral("teacher") : QStringLiteral("staff"),
                              QStringLiteral("%1 %2").arg(row.value(QStringLiteral("last_name")).toString(),
                                                          row.value(QStringLiteral("first_name")).toString()),
                              teacher ? QStringLiteral("Enseignant")
                                      : QStringLiteral("Personnel · ") + row.value(QStringLiteral("role")).toString()));
    }
    for (const Document& document : kDocuments)
        if (text::fold(QString::fromUtf8(document.title)).contains(folded))
            results.append(result(QString::fromUtf8(document.id), QStringLiteral("document"),
                                  QString::fromUtf8(document.title), QString::fromUtf8(document.subtitle)));
    // Results keep the order they were added in: receipts, students, classes, employees,
    // documents. Trimming to 20 therefore drops the last groups first.
    while (results.size() > 20)
        results.removeLast();
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("query"), query},
                                    {QStringLiteral("results"), results}});
}

// The message must be a text field of at most 2000 UTF-16 units. The answer is computed with the
// service's configured day from its options.
void chat(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = http::objectBody(req);
    const QString message = http::textField(body, QStringLiteral("message"), QStringLiteral("message"));
    if (message.size() > 2000)
        http::fail(422, QStringLiteral("La question est trop longue (2 000 caractères au plus)."));
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    service.authenticate(db, req);
    http::sendJson(res, assistant::answer(db, message, service.options().today));
}

} // namespace

// Each handler captures service by reference, so service must outlive the http server.
void registerWorkspaceRoutes(httplib::Server& http, ServiceServer& service)
{
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    http.Get("/api/v1/desktop/navigation", [&service](Req req, Res res) { navigation(service, req, res); });
    http.Get("/api/v1/search", [&service](Req req, Res res) { search(service, req, res); });
    http.Post("/api/v1/assistant/chat", [&service](Req req, Res res) { chat(service, req, res); });
}
