#pragma once

#include <QList>
#include <QString>

// A list searched as one text: each item's fields, folded once, end to end in a single string (each field
// ended by a NUL), so that a keystroke is one scan of one string instead of a comparison per item. No
// typed text holds a NUL, so a match never runs from one field into the next.
class FoldedSearch final
{
public:
    void clear();
    void reserve(qsizetype items, qsizetype charsPerItem);
    // The next item's searchable fields.
    void add(const QString& field);
    void add(const QString& first, const QString& second);
    // Folds what was added; call once all items are in.
    void finish();
    qsizetype size() const { return m_starts.size(); }

    // The items whose fields contain the text, ignoring case (accented letters included), in the order
    // added, at most `limit` of them (negative: all).
    QList<qsizetype> find(const QString& text, qsizetype limit = -1) const;

private:
    void startItem();

    QString m_text;
    QList<qsizetype> m_starts;
};
