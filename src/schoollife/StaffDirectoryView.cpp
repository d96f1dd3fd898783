/*
 * Builds the staff directory page. The header shows the employee total, and a search box and role
 * combo box feed the model's two filters. A wrapping icon-mode list draws one card per shown
 * employee. Each filter change updates the model first, then showEmptyState reads the new row
 * count and swaps the list for the "none found" label when nothing matches.
 */
#include "schoollife/StaffDirectoryView.h"

#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

StaffDirectoryView::StaffDirectoryView(StaffDirectory* model, QWidget* parent)
    : Page(QStringLiteral("👥 Annuaire & Répertoire du Personnel"),
           QStringLiteral("Annuaire complet du personnel enseignant, éducatif et administratif hors-ligne."), parent),
      m_model(model)
{
    // The model becomes the page's child, so it is deleted with the page.
    m_model->setParent(this);
    // The total is read once here and counts every loaded employee. It does not follow the search
    // or role filter.
    auto* total = new QLabel(m_model->totalText(), this);
    total->setObjectName(QStringLiteral("totalLabel"));
    header()->addAction(total);

    auto* filters = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Rechercher par nom ou prénom..."));
    m_search->setAccessibleName(QStringLiteral("Rechercher par nom ou prénom"));
    m_role = new QComboBox(this);
    m_role->setObjectName(QStringLiteral("roleFilter"));
    m_role->setAccessibleName(QStringLiteral("Corps de métier"));
    // The combo items are built once from the roles loaded at this point. Each item's data holds
    // the raw role, and "all" gets a French label for display only.
    for (const QString& role : m_model->roles())
        m_role->addItem(role == QStringLiteral("all") ? QStringLiteral("Tous les corps de métier") : role, role);
    filters->addWidget(m_search, 2);
    filters->addWidget(m_role, 1);
    body()->addLayout(filters);

    // One view draws every card: the directory may hold hundreds of people.
    m_cards = new QListView(this);
    m_cards->setObjectName(QStringLiteral("cards"));
    m_cards->setAccessibleName(QStringLiteral("Membres du personnel"));
    m_cards->setViewMode(QListView::IconMode);
    m_cards->setFlow(QListView::LeftToRight);
    m_cards->setWrapping(true);
    m_cards->setResizeMode(QListView::Adjust);
    m_cards->setMovement(QListView::Static);
    m_cards->setUniformItemSizes(true);
    m_cards->setSpacing(8);
    m_cards->setWordWrap(true);
    // A fixed 300×130 grid with uniform item sizes lets the list place every card without
    // measuring each one.
    m_cards->setGridSize(QSize(300, 130));
    m_cards->setModel(m_model);
    body()->addWidget(m_cards, 1);
    m_empty = new QLabel(QStringLiteral("Aucun membre du personnel trouvé."), this);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    body()->addWidget(m_empty);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setSearch(text);
        showEmptyState();
    });
    connect(m_role, &QComboBox::currentIndexChanged, this, [this] {
        // currentData is the raw role value, so "all" reaches setRole unchanged rather than its
        // label.
        m_model->setRole(m_role->currentData().toString());
        showEmptyState();
    });
    // Sets the initial visibility to match what load already put in the model.
    showEmptyState();
}

void StaffDirectoryView::showEmptyState()
{
    const bool none = m_model->rowCount() == 0;
    m_empty->setVisible(none);
    m_cards->setVisible(!none);
}
