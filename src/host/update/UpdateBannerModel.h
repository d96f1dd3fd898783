#pragma once

#include "host/update/Updater.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// The update banner's state and its run: check once, then download, verify, install and restart
// without asking, reporting each stage. The banner widget only shows what this model says.
class UpdateBannerModel final : public QObject
{
    Q_OBJECT
public:
    enum class Stage { Idle, Downloading, Installing, Restarting, Failed };
    Q_ENUM(Stage)

    // siteRoot: the service's site root, for the manual download page.
    UpdateBannerModel(Updater& updater, QString siteRoot, QObject* parent = nullptr);

    // Starts the run without waiting for it.
    void start();
    // The whole run; completes when the banner has nothing more to do.
    QCoro::Task<void> run();

    Stage stage() const { return m_stage; }
    // "idle", "downloading", "installing", "restarting" or "failed".
    QString stageName() const;
    QString version() const { return m_version; }
    QString notes() const { return m_notes; }
    int percent() const { return m_percent; }
    bool isVisible() const { return m_stage != Stage::Idle; }

    QString title() const;
    // The line beside the turning indicator (empty when failed or idle).
    QString progressText() const;
    static QString failureText()
    {
        return QStringLiteral("L'installation automatique a échoué. Téléchargez et installez manuellement.");
    }
    static QString manualButtonText() { return QStringLiteral("Télécharger manuellement"); }
    static QString defaultNotes() { return QStringLiteral("Améliorations de performance et corrections"); }

    // Takes the offered update: its version and notes, stage "downloading" at 0 %.
    void offer(const OfferedUpdate& update);
    // Counts one progress report of the download.
    void applyEvent(const UpdateEvent& event);

    QString manualDownloadUrl() const;
    // The manual download page: "/telecharger/mac" when the platform name (or, when it is empty,
    // the user agent) names an Apple system, "/telecharger/windows" otherwise.
    static QString manualDownloadUrl(const QString& siteRoot, const QString& platformName, const QString& userAgent);
    // Opens the manual download page in the system browser.
    bool openManualDownload() const;

    // The banner handles at most one update per program run; tests start a new "run".
    static void resetRunState();

Q_SIGNALS:
    void changed();

private:
    void setStage(Stage stage, int percent);
    void fail(const QString& why);

    Updater& m_updater;
    QString m_siteRoot;
    Stage m_stage = Stage::Idle;
    QString m_version;
    QString m_notes;
    int m_percent = 0;
    qint64 m_total = 0;
    qint64 m_received = 0;
};
