/*
 * Lays out the student files page: a search box and pupil list on the left, and on the right a
 * stacked widget whose page 0 is a placeholder and page 1 the selected pupil's sheet. Selecting a
 * row hands the pupil to StudentFileModel and redraws the sheet; the model's relationsChanged
 * redraws the 360° box, and the connectivity signal swaps the online and offline payment parts.
 * The two action buttons ask for text through Dialogs, let the model act, and show its outcome
 * message.
 */
#include "enrolment/StudentFilesView.h"

#include "enrolment/StudentFiles.h"
#include "host/platform/Dialogs.h"
#include "sync/Connectivity.h"
#include "ui/Card.h"
#include "ui/Spinner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Builds a wrapping label; the dynamic "role" property is set only when a role is given.
QLabel* text(const QString& objectName, const QString& value, QWidget* parent, const char* role = nullptr)
{
    auto* label = new QLabel(value, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    if (role)
        label->setProperty("role", role);
    return label;
}

QPushButton* button(const QString& objectName, const QString& caption, QWidget* parent)
{
    // The caption doubles as the accessible name, so screen readers announce the visible text.
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(caption);
    return b;
}
} // namespace

StudentFilesView::StudentFilesView(StudentListModel* list, StudentFileModel* file, Connectivity& connectivity,
                                   QWidget* parent)
    : Page({}, {}, parent), m_list(list), m_file(file), m_connectivity(connectivity)
{
    setObjectName(QStringLiteral("studentFilesView"));
    // Reparenting makes the page own both models, so they are deleted with it.
    m_list->setParent(this);
    m_file->setParent(this);
    auto* panes = new QHBoxLayout();
    body()->addLayout(panes, 1);

    auto* left = new Card(QStringLiteral("Recherche Élève"), this);
    left->setObjectName(QStringLiteral("searchPane"));
    m_search = new QLineEdit(left);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Nom ou Prénom..."));
    m_search->setAccessibleName(QStringLiteral("Recherche Élève"));
    m_search->setClearButtonEnabled(true);
    left->body()->addWidget(m_search);
    m_pupils = new QListView(left);
    m_pupils->setObjectName(QStringLiteral("pupils"));
    m_pupils->setAccessibleName(QStringLiteral("Élèves"));
    m_pupils->setModel(m_list);
    m_pupils->setUniformItemSizes(true);
    m_pupils->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pupils->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->body()->addWidget(m_pupils, 1);
    panes->addWidget(left, 1);

    m_right = new QStackedWidget(this);
    m_right->setObjectName(QStringLiteral("filePane"));
    // Added first, the placeholder is stack index 0, which showFile shows when no pupil is
    // selected.
    auto* empty = text(QStringLiteral("noSelection"), QStringLiteral("Sélectionnez un élève pour afficher sa fiche"),
                       m_right, "secondary");
    empty->setAlignment(Qt::AlignCenter);
    m_right->addWidget(empty);

    auto* sheet = new QWidget(m_right);
    auto* sheetLayout = new QVBoxLayout(sheet);
    m_name = text(QStringLiteral("fileName"), {}, sheet, "title");
    m_class = text(QStringLiteral("fileClass"), {}, sheet, "secondary");
    sheetLayout->addWidget(m_name);
    sheetLayout->addWidget(m_class);

    auto* info = new Card(QStringLiteral("Informations"), sheet);
    auto* phoneRow = new QHBoxLayout();
    phoneRow->addWidget(new QLabel(QStringLiteral("Téléphone Parent:"), info));
    // Starts at "—" and is refreshed from parentPhone() each time the relations box redraws.
    m_phone = text(QStringLiteral("parentPhone"), QStringLiteral("—"), info);
    m_phone->setAccessibleName(QStringLiteral("Téléphone Parent"));
    phoneRow->addWidget(m_phone, 1);
    info->body()->addLayout(phoneRow);
    auto* statusRow = new QHBoxLayout();
    statusRow->addWidget(new QLabel(QStringLiteral("Statut:"), info));
    // The status is fixed text, not read from the model.
    statusRow->addWidget(text(QStringLiteral("pupilStatus"), QStringLiteral("Inscrit"), info), 1);
    info->body()->addLayout(statusRow);
    sheetLayout->addWidget(info);

    auto* card = new Card({}, sheet);
    card->setObjectName(QStringLiteral("fileCard"));
    m_cardName = text(QStringLiteral("cardName"), {}, card);
    m_cardClass = text(QStringLiteral("cardClass"), {}, card);
    card->body()->addWidget(m_cardName);
    card->body()->addWidget(m_cardClass);
    auto* box = new Card({}, card);
    box->setObjectName(QStringLiteral("box360"));
    m_boxTitle = text(QStringLiteral("box360Title"), {}, box);
    box->body()->addWidget(m_boxTitle);
    // Shown only while relations load; showRelations toggles it.
    m_spinner = new Spinner(24, box);
    box->body()->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_boxMessage = text(QStringLiteral("box360Message"), {}, box);
    box->body()->addWidget(m_boxMessage);
    m_centre = text(QStringLiteral("box360Centre"), {}, box);
    m_centre->setAlignment(Qt::AlignCenter);
    box->body()->addWidget(m_centre);
    m_tiles = new QWidget(box);
    m_tiles->setObjectName(QStringLiteral("box360Tiles"));
    // Tiles are rebuilt on every relations change, so the grid has no fixed rows.
    m_tileGrid = new QGridLayout(m_tiles);
    m_tileGrid->setContentsMargins(0, 0, 0, 0);
    box->body()->addWidget(m_tiles);
    card->body()->addWidget(box);

    m_onlinePart = new QWidget(card);
    auto* onlineLayout = new QVBoxLayout(m_onlinePart);
    onlineLayout->setContentsMargins(0, 0, 0, 0);
    auto* payOnline = button(QStringLiteral("payOnline"), QStringLiteral("Encaisser un paiement"), m_onlinePart);
    onlineLayout->addWidget(payOnline, 0, Qt::AlignLeft);
    card->body()->addWidget(m_onlinePart);
    // Only one of the online and offline parts is visible at a time; both buttons lead to the same
    // pay().
    m_offlinePart = new Card(QStringLiteral("Mode Hors-Ligne (Carnet de Reçus)"), card);
    m_offlinePart->setObjectName(QStringLiteral("offlinePayment"));
    // The part was created as a Card, so this cast reaches its body layout.
    auto* offlineLayout = static_cast<Card*>(m_offlinePart)->body();
    offlineLayout->addWidget(text(QStringLiteral("offlineLine"),
                                  QStringLiteral("Vous utilisez un reçu pré-alloué pour encaisser sans Internet."),
                                  m_offlinePart));
    auto* payOffline = button(QStringLiteral("payOffline"), QStringLiteral("Encaisser (Reçu Hors-Ligne)"), m_offlinePart);
    offlineLayout->addWidget(payOffline, 0, Qt::AlignLeft);
    card->body()->addWidget(m_offlinePart);
    sheetLayout->addWidget(card);

    auto* admin = new Card(QStringLiteral("Actions Administratives"), sheet);
    admin->body()->addWidget(text(QStringLiteral("adminLine"),
                                  QStringLiteral("Ces actions sont autorisées hors-ligne et seront synchronisées au "
                                                 "retour du réseau."),
                                  admin, "secondary"));
    auto* contact = button(QStringLiteral("updateContact"),
                           QStringLiteral("Mettre à jour le contact d'urgence (Brouillon)"), admin);
    admin->body()->addWidget(contact, 0, Qt::AlignLeft);
    sheetLayout->addWidget(admin);
    sheetLayout->addStretch(1);
    // The sheet becomes stack index 1, the page showFile switches to.
    m_right->addWidget(sheet);
    panes->addWidget(m_right, 2);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& typed) {
        // The selected id is read before filtering because a model reset drops the view's current
        // index; setting its new row fires currentChanged, and selectRow returns at once for the
        // same pupil.
        const QString kept = m_file->pupil() ? m_file->pupil()->id : QString();
        m_list->setFilter(typed);
        // The selected pupil stays highlighted while it is still listed.
        const int row = kept.isEmpty() ? -1 : m_list->rowOf(kept);
        if (row >= 0)
            m_pupils->setCurrentIndex(m_list->index(row));
    });
    // Both keyboard moves and clicks select; a repeated signal is harmless because selectRow
    // ignores the pupil already shown.
    connect(m_pupils->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { selectRow(current); });
    connect(m_pupils, &QListView::clicked, this, &StudentFilesView::selectRow);
    connect(m_file, &StudentFileModel::relationsChanged, this, &StudentFilesView::showRelations);
    connect(&m_connectivity, &Connectivity::onlineChanged, this, &StudentFilesView::showPaymentPart);
    connect(payOnline, &QPushButton::clicked, this, &StudentFilesView::pay);
    connect(payOffline, &QPushButton::clicked, this, &StudentFilesView::pay);
    connect(contact, &QPushButton::clicked, this, &StudentFilesView::changeContact);
}

void StudentFilesView::selectRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const StudentEntry& pupil = m_list->entryAt(index.row());
    // Reselecting the shown pupil is skipped so it neither restarts the relations request nor
    // bumps the generation.
    if (m_file->pupil() && m_file->pupil()->id == pupil.id)
        return;
    m_file->select(pupil);
    showFile();
}

void StudentFilesView::showFile()
{
    const auto& pupil = m_file->pupil();
    // With no pupil the placeholder page is shown and the sheet's labels keep their old text.
    if (!pupil) {
        m_right->setCurrentIndex(0);
        return;
    }
    m_name->setText(pupil->name());
    m_class->setText(pupil->classText);
    m_cardName->setText(pupil->name());
    m_cardClass->setText(QStringLiteral("Classe: ") + pupil->classText);
    m_boxTitle->setText(QStringLiteral("🎯") + QStringLiteral(" Vue 360° : ") + pupil->name());
    // Draws the box for the state select() just set (spinner while loading, failure when offline)
    // and picks the payment part from current connectivity.
    showRelations();
    showPaymentPart();
    m_right->setCurrentIndex(1);
}

void StudentFilesView::showRelations()
{
    using State = StudentFileModel::RelationsState;
    const State state = m_file->relationsState();
    m_spinner->setVisible(state == State::Loading);
    // Old tiles are deleted with their layout items before new ones are built, so a redraw never
    // keeps tiles from an earlier answer.
    while (QLayoutItem* item = m_tileGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QString message;
    // Only a failure or a ready but empty answer produces a message; loading shows just the
    // spinner.
    if (state == State::Failed)
        message = m_file->relationsError();
    else if (state == State::Ready && m_file->relations().isEmpty())
        message = QStringLiteral("Aucune relation trouvée.");
    m_boxMessage->setText(message);
    m_boxMessage->setVisible(!message.isEmpty());
    const bool ready = state == State::Ready && !m_file->relations().isEmpty();
    m_centre->setText(m_file->pupil() ? m_file->pupil()->name() : QString());
    m_centre->setVisible(ready);
    m_tiles->setVisible(ready);
    int i = 0;
    for (const Relation& relation : m_file->relations()) {
        auto* tile = new Card({}, m_tiles);
        tile->setObjectName(QStringLiteral("relation%1").arg(i));
        tile->body()->addWidget(text(QStringLiteral("relationIcon"), relation.icon(), tile));
        tile->body()->addWidget(text(QStringLiteral("relationType"), relation.type.toUpper(), tile, "caption"));
        tile->body()->addWidget(text(QStringLiteral("relationLabel"), relation.label, tile));
        if (!relation.phone.isEmpty())
            tile->body()->addWidget(text(QStringLiteral("relationPhone"), QStringLiteral("📞 ") + relation.phone, tile));
        tile->setAccessibleName(relation.type + QStringLiteral(" : ") + relation.label);
        // Tiles fill three columns: the fifth relation, i = 4, lands at row 1, column 1.
        m_tileGrid->addWidget(tile, i / 3, i % 3);
        ++i;
    }
    // Refreshed on every state, so it falls back to "—" while loading or after a failure.
    m_phone->setText(m_file->parentPhone());
}

void StudentFilesView::showPaymentPart()
{
    const bool online = m_connectivity.isOnline();
    m_onlinePart->setVisible(online);
    m_offlinePart->setVisible(!online);
}

void StudentFilesView::pay()
{
    // isPaying() stops a second dialog while a payment is still waiting on the receipt book.
    if (!m_file->pupil() || m_file->isPaying())
        return;
    const std::optional<QString> answer = Dialogs::instance().askText(this, StudentFileModel::amountQuestion(), {});
    // The view pointer and the answer are passed as parameters, not captures, because the
    // coroutine frame keeps copies of its parameters but not of the temporary lambda's captures,
    // which end with the expression.
    auto running = [](QPointer<StudentFilesView> view, std::optional<QString> answer) -> QCoro::Task<void> {
        const FileActionOutcome outcome = co_await view->m_file->takePayment(answer);
        // The view can be destroyed while the payment awaits, so it is checked before use; a
        // Nothing outcome shows no dialog.
        if (!view || outcome.kind == FileActionOutcome::Kind::Nothing)
            co_return;
        // A failure is reported to the page as well as shown in the notice; refused, blocked and
        // done outcomes only get the notice.
        if (outcome.kind == FileActionOutcome::Kind::Failed)
            view->reportFailure(outcome.message);
        Dialogs::instance().notice(view, outcome.message);
    }(QPointer<StudentFilesView>(this), answer);
}

void StudentFilesView::changeContact()
{
    if (!m_file->pupil())
        return;
    const std::optional<QString> answer = Dialogs::instance().askText(this, StudentFileModel::phoneQuestion(), {});
    // No coroutine here: updateContact returns at once and its outcome is handled right after the
    // dialog.
    const FileActionOutcome outcome = m_file->updateContact(answer);
    if (outcome.kind == FileActionOutcome::Kind::Nothing)
        return;
    if (outcome.kind == FileActionOutcome::Kind::Failed)
        reportFailure(outcome.message);
    Dialogs::instance().notice(this, outcome.message);
}
