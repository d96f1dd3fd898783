#pragma once

#include "sync/ApiClient.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The back-to-school desk for pre-registration files, online only: the list, the new file made at
// the desk, and one file checked document by document. Nothing is stored locally.
namespace PreinscriptionDesk {

inline QString listPath()
{
    return QStringLiteral("/educateur/rentree");
}
inline QString newPath()
{
    return QStringLiteral("/educateur/rentree/nouveau");
}
inline QString filePath(const QString& id)
{
    return QStringLiteral("/educateur/rentree/") + id;
}
// "/educateur/preinscriptions/<id>" with the id as one encoded segment.
QString servicePath(const QString& id, const QString& tail = {});

inline QString offlineNotice()
{
    return QStringLiteral("Vous êtes hors ligne. Les actions reprendront à la reconnexion.");
}
inline QString loadingText()
{
    return QStringLiteral("Chargement…");
}
inline QString loadFallback()
{
    return QStringLiteral("Chargement impossible.");
}
inline QString badFileText()
{
    return QStringLiteral("Fichier illisible ou trop volumineux (10 Mo au plus).");
}
inline constexpr qint64 maxFileBytes = 10 * 1024 * 1024;

// Fixed labels; a code missing from the tables is shown as the code itself.
QString statusLabel(const QString& code);
QString categoryLabel(const QString& code);
QString documentLabel(const QString& code);

// The service's message, else the view's fallback.
QString failureText(const ApiError& error, const QString& fallback);

// "Awa Mariam KONÉ"
QString displayName(const QString& prenom, const QString& nom);

struct ListRow
{
    QString id;
    QString name;   // first names and surname in capitals
    QString detail; // level · status, an empty part left out
    QString link;   // empty when the file has no id
    bool operator==(const ListRow&) const = default;
};
// The files under `data.data` of the answer; anything of another shape gives none.
QList<ListRow> listRows(const QJsonValue& answer);

// A file chosen for sending, read and checked; an error text when it cannot be sent.
struct ChosenFile
{
    QByteArray bytes;
    QString fileName;
    QString contentType;
};
// Readable, at most 10 MB; with imageOnly, an image by content; otherwise an image or a PDF.
std::optional<ChosenFile> readChosenFile(const QString& path, bool imageOnly);

} // namespace PreinscriptionDesk

// The list "/educateur/rentree", loaded once; an answer after the view has gone is dropped.
class DeskFileList final : public QObject
{
    Q_OBJECT
public:
    enum class State { Loading, Failed, Ready };
    explicit DeskFileList(ApiClient& api, QObject* parent = nullptr);
    void load();
    State state() const { return m_state; }
    QString error() const { return m_error; }
    const QList<PreinscriptionDesk::ListRow>& rows() const { return m_rows; }
    static QString emptyText()
    {
        return QStringLiteral("Aucun dossier de préinscription en attente pour votre établissement.");
    }

Q_SIGNALS:
    void changed();

private:
    ApiClient& m_api;
    State m_state = State::Loading;
    QString m_error;
    QList<PreinscriptionDesk::ListRow> m_rows;
};

struct DeskChoice
{
    QString value;
    QString label;
};

struct DeskCategory
{
    QString code;
    QString label;
    QList<DeskChoice> documents; // code, label
};

// "/educateur/rentree/nouveau": the form, its enabling rule and the creation steps. Creation
// resumes: once the file exists, a later failure keeps its id and the next press sends only the
// steps left, so one form never makes two files.
class NewDeskFile final : public QObject
{
    Q_OBJECT
public:
    explicit NewDeskFile(ApiClient& api, QObject* parent = nullptr);

    // Levels and categories, asked together.
    void loadChoices();
    bool isLoadingChoices() const { return m_loadingChoices; }
    const QList<DeskChoice>& levels() const { return m_levels; }
    const QList<DeskCategory>& categories() const { return m_categories; }

    void setField(const QString& name, const QString& value); // nom, prenom, sexe, niveau_id, statut_eleve,
                                                              // matricule_desps, nom_parent, telephone_parent
    QString field(const QString& name) const { return m_fields.value(name); }
    // The photo: false (with the notice) when it cannot be sent.
    bool setPhoto(const QString& path);
    bool hasPhoto() const { return m_photo.has_value(); }
    QByteArray photoBytes() const { return m_photo ? m_photo->bytes : QByteArray(); }

    void setCategory(const QString& code);
    QString category() const { return m_category; }
    const DeskCategory* chosenCategory() const;

    void toggleDocument(const QString& code);
    bool isDocumentOn(const QString& code) const { return m_on.contains(code); }
    // A chosen file switches its document on; false (with the notice) when it cannot be sent.
    bool chooseDocumentFile(const QString& code, const QString& path);
    bool hasDocumentFile(const QString& code) const { return m_files.contains(code); }
    // The documents that creation would send, in the order first touched.
    QStringList documentsToSend() const;

    bool canCreate() const;
    void create();
    bool isCreating() const { return m_creating; }
    // "Création… (étape 3/5)" while creating, else "Créer le dossier".
    QString createButtonText() const;
    QString notice() const { return m_notice; }
    QString createdId() const { return m_createdId; }

    static QString creationFallback() { return QStringLiteral("Dossier non créé."); }

Q_SIGNALS:
    void changed();
    void created(const QString& id);

private:
    struct Step
    {
        QString key;
        QString path;
        std::optional<FormData> form;
        QJsonObject body;
    };
    QList<Step> remainingSteps() const;
    void runStep(QList<Step> steps, int index, int total, int offset);
    void fail(const QString& message);

    ApiClient& m_api;
    bool m_loadingChoices = false;
    int m_choicesPending = 0;
    QList<DeskChoice> m_levels;
    QList<DeskCategory> m_categories;
    QHash<QString, QString> m_fields;
    std::optional<PreinscriptionDesk::ChosenFile> m_photo;
    QString m_category;
    QSet<QString> m_on;
    QHash<QString, PreinscriptionDesk::ChosenFile> m_files;
    QStringList m_touched;
    bool m_creating = false;
    int m_step = 0;
    int m_stepCount = 0;
    QString m_notice;
    QString m_createdId;
    QSet<QString> m_doneSteps; // steps the service has applied for this form
};

// "/educateur/rentree/:id": one file. Every success reloads; a failed reload keeps what is
// shown; answers after the view has gone are dropped with this object.
class DeskFile final : public QObject
{
    Q_OBJECT
public:
    // token: the stored session token, read when the photo is fetched.
    DeskFile(ApiClient& api, QString id, std::function<QString()> token, QObject* parent = nullptr);

    void load();
    bool isLoading() const { return m_loading; }
    bool hasData() const { return m_hasData; }
    QString loadError() const { return m_loadError; }

    const QJsonObject& record() const { return m_record; } // `preinscription`
    QStringList categoryCodes() const { return m_categories; }
    QStringList requiredDocuments() const { return m_required; }
    bool inOrder() const { return m_inOrder; }
    QString category() const;
    QString photoPath() const;
    bool documentInOrder(const QString& code) const;
    bool documentHasFile(const QString& code) const;
    QString heading() const;    // "Awa KONÉ"
    QString level() const;      // the level's libelle
    QString amountLine() const; // "Montant dû" value: "30 000 F (payé : 10 000 F)"

    struct ClassOption
    {
        QJsonValue id;
        QString label; // "6ème A — 12/40 · 30 000 F inscription"
    };
    const QList<ClassOption>& classes() const { return m_classes; }
    static QString classLabel(const QJsonObject& row);

    // The form fields, filled from the first answer only.
    QString field(const QString& name) const { return m_fields.value(name); }
    void setField(const QString& name, const QString& value) { m_fields.insert(name, value); }
    bool redoublant() const { return m_redoublant; }
    void setRedoublant(bool on) { m_redoublant = on; }
    static QStringList identityFields();
    static QStringList completionFields();

    void saveIdentity();
    bool isSavingIdentity() const { return m_identityBusy; }
    QString identityResult() const { return m_identityResult; }
    void saveCompletion();
    bool isSavingCompletion() const { return m_completionBusy; }
    QString completionResult() const { return m_completionResult; }

    void setCategory(const QString& code);
    QString categoryError() const { return m_categoryError; }
    void toggleDocument(const QString& code);
    void sendDocumentFile(const QString& code, const QString& path);
    QString documentError(const QString& code) const { return m_documentErrors.value(code); }
    bool isDocumentBusy(const QString& code) const { return m_documentBusy.contains(code); }

    void proposeClass(const QJsonValue& classId);
    bool isProposing() const { return m_proposing; }
    QString classResult() const { return m_classResult; }

    // `classe_id` as a number when the id is an integer text, else as received.
    static QJsonValue classIdValue(const QJsonValue& id);

    // The pupil's photo as fetched (outside the client, with only Authorization); empty when
    // none, failed, or released.
    QByteArray photoBytes() const { return m_photoBytes; }
    QString photoUrl() const;

Q_SIGNALS:
    void changed();
    // The first answer came: the form fields hold its values.
    void firstLoaded();

private:
    void apply(const QJsonObject& data, const QJsonArray& classes);
    void followPhoto();
    // Runs one action; on success sets its result and reloads.
    void act(QCoro::Task<ApiResult> request, std::function<void(const ApiResult&)> done);

    ApiClient& m_api;
    QString m_id;
    std::function<QString()> m_token;
    QString m_photoPath;
    QByteArray m_photoBytes;
    QPointer<QNetworkReply> m_photoReply;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_hasData = false;
    QString m_loadError;
    QJsonObject m_record;
    QStringList m_categories;
    QStringList m_required;
    bool m_inOrder = false;
    QList<ClassOption> m_classes;
    QHash<QString, QString> m_fields;
    bool m_redoublant = false;
    bool m_identityBusy = false;
    QString m_identityResult;
    bool m_completionBusy = false;
    QString m_completionResult;
    QString m_categoryError;
    QHash<QString, QString> m_documentErrors;
    QSet<QString> m_documentBusy;
    bool m_proposing = false;
    QString m_classResult;
};
