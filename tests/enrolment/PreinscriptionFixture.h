/*
 * Shared setup that saves PreinscriptionModel steps 1 to 6 in order, with values each step should
 * accept, failing the calling test at the first refused step.
 */
#pragma once

#include "enrolment/Preinscription.h"

#include <QDate>
#include <QTest>

// Steps 1 to 6 filled with a complete, valid file.
inline void fillSteps(PreinscriptionModel& model)
{
    // QVERIFY returns only from this helper, so a caller that must stop after a refusal has to
    // check QTest::currentTestFailed() itself.
    QVERIFY(model.saveIdentity(QStringLiteral("Awa"), QStringLiteral("koné"), QDate(2014, 3, 2), QStringLiteral("Bouaké")).accepted);
    QVERIFY(model.saveOrigin(QStringLiteral("EPP Plateau"), QStringLiteral("CM2")).accepted);
    QVERIFY(model.saveLevel(QStringLiteral("1")).accepted);
    QVERIFY(model.saveStatus(QStringLiteral("NAFF"), false, {}).accepted);
    QVERIFY(model.saveGuardian(QStringLiteral("Koné"), QStringLiteral("Ibrahim"), QStringLiteral("+225 07 08 09 10"), {}).accepted);
    QVERIFY(model.saveComplements({}, false, {}).accepted);
}
