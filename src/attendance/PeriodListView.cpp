/*
 * Shows step 2 of the roll call: the teacher's periods in one class on one date, each as a
 * clickable card leading to that period's roll-call sheet. The constructor first reads the class
 * name and only then queries the periods, using the French weekday of the date. If the name read
 * fails, its error is carried into the periods result, so either failure logs a warning and shows
 * the no-period notice. Each card shows label, subject and times; a period already done also shows
 * its present, absent and late counts, and its badge reads "Fait" rather than "À faire".
 */
#include "attendance/PeriodListView.h"

#include "ui/Format.h"

#include "attendance/RollCall.h"
#include "store/LocalChoices.h"
#include "ui/Badge.h"
#include "ui/RouteQuery.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"
#include "workspace/Roles.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcRollCall)

namespace {
// The role property is set only when a role is given.
QLabel* label(const QString& text, QWidget* parent, const char* role = nullptr)
{
    auto* l = new QLabel(text, parent);
    if (role)
        l->setProperty("role", role);
    return l;
}

// A card that opens the period's sheet: a button holding the period's texts.
QPushButton* periodCard(const RollCall::PeriodEntry& entry, QWidget* parent)
{
    auto* card = new QPushButton(parent);
    // The object name includes the period id, so each card on the page gets its own name.
    card->setObjectName(QStringLiteral("period_") + entry.id);
    // The card's texts are child labels: assistive technologies read this instead.
    card->setAccessibleName(entry.label + QStringLiteral(" · ") + entry.subject + QStringLiteral(", ") +
                            entry.startTime + QStringLiteral(" – ") + entry.endTime + QStringLiteral(", ") +
                            (entry.done ? QStringLiteral("fait") : QStringLiteral("à faire")));
    card->setProperty("kind", "secondary");
    card->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    auto* texts = new QVBoxLayout();
    texts->addWidget(label(entry.label + QStringLiteral(" · ") + entry.subject, card));
    texts->addWidget(label(entry.startTime + QStringLiteral(" – ") + entry.endTime, card, "secondary"));
    if (entry.done) {
        auto* counts = label(Format::count(entry.present, QStringLiteral("présent")) + QStringLiteral(" · ") +
                                 Format::count(entry.absent, QStringLiteral("absent")) + QStringLiteral(" · ") +
                                 Format::count(entry.late, QStringLiteral("retard")),
                             card, "mono");
        counts->setObjectName(QStringLiteral("periodCounts"));
        texts->addWidget(counts);
    }
    row->addLayout(texts, 1);
    auto* state = new Badge(entry.done ? QStringLiteral("Fait") : QStringLiteral("À faire"),
                            entry.done ? Theme::Tone::Good : Theme::Tone::Caution, card);
    state->setObjectName(QStringLiteral("periodState"));
    row->addWidget(state, 0, Qt::AlignTop);
    // The card's minimum height is taken from its row layout's hint, which includes the stacked
    // labels and the badge.
    card->setMinimumHeight(row->sizeHint().height());
    return card;
}
} // namespace

PeriodListView::PeriodListView(DbService& db, const QString& teacherId, const QString& classId, const QString& date,
                               QWidget* parent)
    : Page(QStringLiteral("Mes créneaux — Classe"), QStringLiteral("Étape 2/3 · ") + date, parent)
{
    QList<RollCall::PeriodEntry> entries;
    auto name = LocalChoices::className(db, classId);
    // teacherPeriods runs only when the name read succeeded; otherwise the name's error becomes
    // the periods error.
    auto periods = name ? RollCall::teacherPeriods(db, classId, teacherId, frenchWeekday(date), date)
                        : DbResult<QList<RollCall::PeriodEntry>>(std::unexpected(name.error()));
    // The title keeps its "— Classe" ending when the class is unknown or its read failed.
    if (name && *name)
        header()->setTitle(QStringLiteral("Mes créneaux — ") + **name);
    if (periods)
        entries = *periods;
    else
        qCWarning(lcRollCall).noquote() << "Erreur chargement créneaux:" << periods.error().message;
    setBackLink(QStringLiteral("← Changer classe ou date"), QStringLiteral("/appel-creneau"));
    QVBoxLayout* layout = body();

    // This notice appears both when the teacher has no period here and when the read failed.
    if (entries.isEmpty()) {
        auto* notice = label(QStringLiteral("Vous n'avez pas de cours dans cette classe ce jour-là (EDT local)."), this,
                             "secondary");
        notice->setObjectName(QStringLiteral("noPeriodNotice"));
        layout->addWidget(notice);
    }
    for (const RollCall::PeriodEntry& entry : std::as_const(entries)) {
        QPushButton* card = periodCard(entry, this);
        // The link carries the class, the date and the period id; the teacher id is not part of
        // it.
        const QString link =
            RouteQuery::link(QStringLiteral("/appel-creneau/feuille"), {{QStringLiteral("classe"), classId},
                                                                        {QStringLiteral("date"), date},
                                                                        {QStringLiteral("creneau"), entry.id}});
        connect(card, &QPushButton::clicked, this, [this, link] { navigate(link); });
        layout->addWidget(card);
    }
    layout->addStretch(1);
}
