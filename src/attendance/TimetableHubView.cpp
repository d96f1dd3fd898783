/*
 * Builds the hub page from a TimetableHubModel. The page holds a start notice, four counter tiles,
 * the last-pull line with the sync button and link cards. Everyone gets the grid link; editors
 * also get links to the periods, rooms and class-ranges pages and an offline note. Once built, the
 * page owns the model and redraws from it through three signals. countsChanged refreshes the
 * tiles, the notice and the last-pull text. syncStateChanged refreshes the button and the note.
 * messageChanged shows or clears the message band. The two show calls at the end draw whatever the
 * model already holds, since it may have been loaded before the connections existed.
 */
#include "attendance/TimetableHubView.h"

#include "attendance/TimetableHubModel.h"
#include "attendance/TimetableViewParts.h"
#include "ui/Badge.h"
#include "ui/Card.h"
#include "ui/CounterTile.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TimetableHubView::TimetableHubView(TimetableHubModel* model, bool editor, QWidget* parent)
    : Page(QStringLiteral("Emploi du temps"), QStringLiteral("Hub EDT — consultation et configuration hors-ligne."),
           parent),
      m_model(model)
{
    // With the page as its parent, the model is deleted along with the page, and its connections
    // end with it.
    m_model->setParent(this);
    header()->offlineBadge()->setText(QStringLiteral("Mode hors-ligne"));
    QVBoxLayout* layout = body();

    m_notice = new QLabel(QStringLiteral("Connectez-vous et synchronisez pour commencer."), this);
    m_notice->setObjectName(QStringLiteral("startNotice"));
    m_notice->setProperty("role", "secondary");
    layout->addWidget(m_notice);

    auto* tiles = new QHBoxLayout();
    // captions and names line up by index, and m_tiles keeps that order. showCounts depends on it,
    // because it fills the tiles from lessons, periods, rooms and pending in that sequence.
    const QStringList captions = {QStringLiteral("Séances"), QStringLiteral("Créneaux"), QStringLiteral("Salles"),
                                  QStringLiteral("En attente sync")};
    const QStringList names = {QStringLiteral("lessonsCounter"), QStringLiteral("periodsCounter"),
                               QStringLiteral("roomsCounter"), QStringLiteral("pendingCounter")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* tile = new CounterTile(captions.at(i), QStringLiteral("0"), this);
        tile->setObjectName(names.at(i));
        tile->setAccessibleName(captions.at(i));
        tiles->addWidget(tile);
        m_tiles.append(tile);
    }
    layout->addLayout(tiles);

    auto* syncRow = new QHBoxLayout();
    m_lastPull = new QLabel(this);
    m_lastPull->setObjectName(QStringLiteral("lastPull"));
    m_lastPull->setProperty("role", "secondary");
    m_sync = new QPushButton(this);
    m_sync->setObjectName(QStringLiteral("syncButton"));
    m_sync->setAccessibleName(QStringLiteral("Synchroniser l'emploi du temps"));
    // The button only calls the model. synchronize itself returns early when no sync may start.
    connect(m_sync, &QPushButton::clicked, m_model, &TimetableHubModel::synchronize);
    syncRow->addWidget(m_lastPull, 1);
    syncRow->addWidget(m_sync);
    layout->addLayout(syncRow);

    struct Link
    {
        QString title;
        QString line;
        QString path;
        QString name;
    };
    QList<Link> links = {{QStringLiteral("Grille par classe"),
                          QStringLiteral("Consulter l'emploi du temps hebdomadaire"),
                          QStringLiteral("/emploi-du-temps/grille"), QStringLiteral("gridLink")}};
    // Non-editors get the grid card alone; editors get four cards.
    if (editor) {
        links.append({QStringLiteral("Créneaux horaires"), QStringLiteral("Gérer les plages horaires de l'école"),
                      QStringLiteral("/emploi-du-temps/creneaux"), QStringLiteral("periodsLink")});
        links.append({QStringLiteral("Salles"), QStringLiteral("Ajouter et activer/désactiver les salles"),
                      QStringLiteral("/emploi-du-temps/salles"), QStringLiteral("roomsLink")});
        links.append({QStringLiteral("Plages par classe"), QStringLiteral("Matin / après-midi par classe"),
                      QStringLiteral("/emploi-du-temps/plages"), QStringLiteral("plagesLink")});
    }
    auto* grid = new QGridLayout();
    for (int i = 0; i < links.size(); ++i) {
        auto* card = new Card({}, this);
        auto* button = TimetableViewParts::link(links.at(i).title, links.at(i).name, links.at(i).path, this, card);
        button->setAccessibleDescription(links.at(i).line);
        auto* line = new QLabel(links.at(i).line, card);
        line->setProperty("role", "secondary");
        card->body()->addWidget(button, 0, Qt::AlignLeft);
        card->body()->addWidget(line);
        // Cards sit two per row: card i goes to row i / 2 and column i % 2. For example, the
        // fourth card (i = 3) lands in row 1, column 1.
        grid->addWidget(card, i / 2, i % 2);
    }
    layout->addLayout(grid);

    // For non-editors m_offlineNote stays null, and showSyncState checks for that before using it.
    if (editor) {
        m_offlineNote = new QLabel(QStringLiteral("Génération IA désactivée hors-ligne. Les modifications manuelles "
                                                  "seront envoyées à la reconnexion."),
                                   this);
        m_offlineNote->setObjectName(QStringLiteral("offlineEditorNote"));
        m_offlineNote->setWordWrap(true);
        layout->addWidget(m_offlineNote);
    }
    layout->addStretch(1);

    connect(m_model, &TimetableHubModel::countsChanged, this, &TimetableHubView::showCounts);
    connect(m_model, &TimetableHubModel::syncStateChanged, this, &TimetableHubView::showSyncState);
    connect(m_model, &TimetableHubModel::messageChanged, this, [this](const QString& text) {
        // An empty text means the model cleared its message. Otherwise the tone follows the
        // failure flag the model stored just before emitting.
        if (text.isEmpty())
            messages()->clearMessage();
        else
            messages()->showMessage(text, m_model->messageIsFailure() ? Theme::Tone::Alarm : Theme::Tone::Good);
    });
    showCounts();
    showSyncState();
}

void TimetableHubView::showCounts()
{
    const auto& c = m_model->counts();
    const QList<qint64> values = {c.lessons, c.periods, c.rooms, c.pending};
    // values has four entries, one per tile, in the tiles' order.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setValue(QString::number(values.at(i)));
    m_notice->setVisible(m_model->showsStartNotice());
    m_lastPull->setText(m_model->lastPullLine());
}

void TimetableHubView::showSyncState()
{
    m_sync->setText(m_model->syncButtonText());
    m_sync->setEnabled(m_model->canSync());
    // The note is visible only while offline, and only editors have it.
    if (m_offlineNote)
        m_offlineNote->setVisible(!m_model->isOnline());
}
