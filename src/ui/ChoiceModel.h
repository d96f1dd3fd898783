#pragma once

#include "ui/Choice.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

#include <optional>

// A choice list as an item model, for pickers over thousands of entries (every pupil of a school):
// one reset per load, no item object per entry. An optional first row stands for "nothing chosen"
// and carries the empty value.
class ChoiceListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ValueRole = Qt::UserRole + 1, SearchKeyRole };

    explicit ChoiceListModel(QObject* parent = nullptr);

    void setPlaceholder(std::optional<QString> placeholder);
    const std::optional<QString>& placeholder() const { return m_placeholder; }
    void setChoices(ChoiceList choices);
    const ChoiceList& choices() const { return m_choices; }

    // The row holding a value (the placeholder row for the empty value); -1 when none does.
    int rowOf(const QString& value) const;
    QString valueAt(int row) const;
    bool hasPlaceholder() const { return m_placeholder.has_value(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const QString& searchKey(int choiceRow) const;

    std::optional<QString> m_placeholder;
    ChoiceList m_choices;
    // Folded texts, made on the first search only: a picker that is never searched never pays for them.
    mutable QStringList m_keys;
};

// The rows of a ChoiceListModel whose text contains every typed word, ignoring case and accents
// ("kone" finds "Koné", "6e a" finds the pupils of 6e A). The placeholder row is never kept while
// a filter is set.
class ChoiceFilterModel final : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ChoiceFilterModel(QObject* parent = nullptr);
    void setSearchText(const QString& text);
    QString searchText() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_text;
    QStringList m_words;
};

namespace ChoiceSearch {
// Lower case without diacritics, for accent-blind search ("Élodie N'Guessan" → "elodie n'guessan").
QString fold(const QString& text);
} // namespace ChoiceSearch
