/*
 * Registers, for each pedagogy entry kind, the local table that holds its rows and how the entry's
 * fields pair with that table's key columns, under an entry name and an action name. Marks match
 * on three columns. Exam results, councils and lessons match on their row id. A seating plan
 * matches on its class id, so one entry covers many rows.
 */
#include "pedagogy/PedagogyLocalRows.h"

#include "sync/LocalRows.h"

void registerPedagogyLocalRows()
{
    // A mark is one pupil, subject and day.
    LocalRowLink grade;
    grade.table = QStringLiteral("grades");
    // student_id pairs with entity_id, so a grade entry's entity_id names the pupil; subject and
    // date pair with fields of the same name.
    grade.keys = {{QStringLiteral("student_id"), QStringLiteral("entity_id")},
                  {QStringLiteral("subject"), QStringLiteral("subject")},
                  {QStringLiteral("date"), QStringLiteral("date")}};
    LocalRows::registerLink(QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), grade);

    // The shared shape for entry kinds whose entity_id is the row's own id.
    const auto byId = [](const QString& table) {
        LocalRowLink link;
        link.table = table;
        link.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
        return link;
    };
    LocalRows::registerLink(QStringLiteral("exam_result"), QStringLiteral("CREATE_EXAM_RESULT"),
                            byId(QStringLiteral("offline_exam_results")));
    LocalRows::registerLink(QStringLiteral("conseil_classe"), QStringLiteral("CREATE_CONSEIL_CLASSE"),
                            byId(QStringLiteral("offline_conseils_classe")));
    LocalRows::registerLink(QStringLiteral("cahier_texte"), QStringLiteral("CREATE_CAHIER_TEXTE"),
                            byId(QStringLiteral("offline_cahier_texte")));

    // A plan is the whole class: every seat row of the class follows its entry.
    LocalRowLink seating;
    seating.table = QStringLiteral("offline_class_seating");
    seating.keys = {{QStringLiteral("class_id"), QStringLiteral("entity_id")}};
    LocalRows::registerLink(QStringLiteral("class_seating"), QStringLiteral("SAVE_CLASS_SEATING"), seating);
}
