/*
 * Turns the command line into a ServiceOptions value, checking each value as it is read and
 * stopping with a French message at the first bad one. parseServiceOptions walks the arguments,
 * accepts both "--name value" and "--name=value", and hands numeric options to intValue for range
 * checks. After the loop it checks options that depend on each other: the TLS certificate and key
 * go together, and release notes need a release version. Only then does it fill in the default
 * data file path. checkReleaseVersion is also used on its own, and serviceUsage supplies the text
 * for --help.
 */
#include "ServiceOptions.h"

#include "VersionOrder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Succeeds only when the whole text is an integer within [low, high], bounds included. For
// example, "70000" against 0..65535 fails the range test, and "8a" fails because toInt clears ok.
std::expected<int, QString> intValue(const QString& option, const QString& text, int low, int high)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high)
        return std::unexpected(QStringLiteral("Valeur invalide pour %1 : « %2 » (attendu : entier de %3 à %4).")
                                   .arg(option, text)
                                   .arg(low)
                                   .arg(high));
    return n;
}

} // namespace

std::expected<QString, QString> checkReleaseVersion(const QString& text)
{
    // The version also names the package file: only the characters of a semantic version pass.
    static const QRegularExpression allowed(QStringLiteral("^[0-9A-Za-z.+-]{1,64}$"));
    // Both tests must pass. The pattern allows 1 to 64 characters from digits, letters, '.', '+'
    // and '-', so "1.3.0/x" is refused before ReleaseVersion::read is called, and read must then
    // accept the text as a version.
    if (!allowed.match(text).hasMatch() || !ReleaseVersion::read(text))
        return std::unexpected(
            QStringLiteral("Version invalide : « %1 » (attendu : une version sémantique, par exemple 1.3.0).")
                .arg(text));
    return text;
}

QString serviceUsage()
{
    // The defaults printed here repeat the initializers of ServiceOptions (host, port, receipt
    // book size, password), so changing one means changing the other.
    return QStringLiteral(
        "Utilisation : korvane-service [options]\n"
        "  --port N             port d'écoute (0 : un port libre, affiché au démarrage ; défaut 8765)\n"
        "  --host ADRESSE       adresse d'écoute (défaut 127.0.0.1)\n"
        "  --data FICHIER       fichier SQLite de l'état du service\n"
        "                       (défaut : korvane-service.db dans le dossier de données de l'utilisateur)\n"
        "  --reset              efface le fichier et recrée l'école de démonstration\n"
        "  --scale N            multiplie élèves et historique (1 à 25 ; 25 = 20 000 élèves, 500 000 présences)\n"
        "  --demo-password MDP  mot de passe des comptes de démonstration (défaut korvane2026)\n"
        "  --today AAAA-MM-JJ   date du jour du service (défaut : la date UTC du jour)\n"
        "  --receipt-book-size N  nombre de reçus par carnet attribué (défaut 50)\n"
        "  --tls-cert FICHIER   certificat PEM : le service répond en HTTPS (avec --tls-key)\n"
        "  --tls-key FICHIER    clé privée PEM du certificat\n"
        "  --release-version V  version proposée par le point de mise à jour (défaut : aucune)\n"
        "  --release-notes TEXTE  notes de cette version (défaut : aucune)\n"
        "  --help               cette aide\n");
}

std::expected<ServiceOptions, QString> parseServiceOptions(const QStringList& arguments)
{
    ServiceOptions options;
    // Set before the loop so that a later --today replaces it.
    options.today = QDateTime::currentDateTimeUtc().date();
    // Starts at 1 because the program name comes first.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        QString name = arg;
        QString value;
        bool hasInlineValue = false;
        // Only arguments that start with "--" are split. section(…, 1) keeps everything after the
        // first '=', so "--release-notes=a=b" gives the value "a=b". "--data=" gives an empty
        // value, which the --data branch then refuses.
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            name = arg.section(QLatin1Char('='), 0, 0);
            value = arg.section(QLatin1Char('='), 1);
            hasInlineValue = true;
        }
        // Without an inline value, this consumes the next argument and advances i past it, so the
        // value is not read again as an option. A following "--reset" is taken as the value, so
        // "--host --reset" sets host to "--reset".
        auto takeValue = [&]() -> std::expected<QString, QString> {
            if (hasInlineValue)
                return value;
            if (i + 1 >= arguments.size())
                return std::unexpected(QStringLiteral("L'option %1 attend une valeur.").arg(name));
            return arguments.at(++i);
        };
        // A flag: for "--reset=x" the name still matches, and the inline value is ignored.
        if (name == QLatin1String("--reset")) {
            options.reset = true;
        } else if (name == QLatin1String("--port")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            auto n = intValue(name, *v, 0, 65535);
            if (!n)
                return std::unexpected(n.error());
            options.port = *n;
        } else if (name == QLatin1String("--host")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            options.host = *v;
        } else if (name == QLatin1String("--data")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            if (v->isEmpty())
                return std::unexpected(QStringLiteral("L'option --data attend un chemin de fichier."));
            options.dataFile = *v;
        } else if (name == QLatin1String("--scale")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            auto n = intValue(name, *v, 1, 25);
            if (!n)
                return std::unexpected(n.error());
            options.scale = *n;
        } else if (name == QLatin1String("--demo-password")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            // size() counts UTF-16 code units, not bytes.
            if (v->size() < 4)
                return std::unexpected(
                    QStringLiteral("Le mot de passe de démonstration doit compter au moins 4 caractères."));
            options.demoPassword = *v;
        } else if (name == QLatin1String("--today")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            const QDate date = QDate::fromString(*v, Qt::ISODate);
            if (!date.isValid())
                return std::unexpected(
                    QStringLiteral("Date invalide pour --today : « %1 » (attendu AAAA-MM-JJ).").arg(*v));
            options.today = date;
        } else if (name == QLatin1String("--receipt-book-size")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            auto n = intValue(name, *v, 1, 100000);
            if (!n)
                return std::unexpected(n.error());
            options.receiptBookSize = *n;
        } else if (name == QLatin1String("--tls-cert") || name == QLatin1String("--tls-key")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            // Only checks that the path is a readable regular file. The PEM contents are not
            // examined here.
            if (!QFileInfo(*v).isFile() || !QFileInfo(*v).isReadable())
                return std::unexpected(QStringLiteral("Fichier illisible pour %1 : « %2 ».").arg(name, *v));
            (name == QLatin1String("--tls-cert") ? options.tlsCert : options.tlsKey) = *v;
        } else if (name == QLatin1String("--release-version")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            auto version = checkReleaseVersion(*v);
            if (!version)
                return std::unexpected(QStringLiteral("--release-version : ") + version.error());
            options.releaseVersion = *version;
        } else if (name == QLatin1String("--release-notes")) {
            auto v = takeValue();
            if (!v)
                return std::unexpected(v.error());
            options.releaseNotes = *v;
        } else {
            // Reports the whole argument, inline value included.
            return std::unexpected(QStringLiteral("Option inconnue : %1").arg(arg));
        }
    }
    // Comparing the two emptiness tests rejects the case where exactly one of them is given.
    if (options.tlsCert.isEmpty() != options.tlsKey.isEmpty())
        return std::unexpected(QStringLiteral("Les options --tls-cert et --tls-key vont ensemble : indiquez le "
                                              "certificat et sa clé privée, ou aucun des deux (HTTP simple)."));
    // Tests whether the optional is present, so even "--release-notes=" with empty notes needs a
    // version.
    if (options.releaseNotes && options.releaseVersion.isEmpty())
        return std::unexpected(QStringLiteral("L'option --release-notes demande aussi --release-version."));
    // Only when --data was not given: the per-user data folder is created with any missing
    // parents, so the file can be created there.
    if (options.dataFile.isEmpty()) {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/korvane-service");
        QDir().mkpath(folder);
        options.dataFile = folder + QStringLiteral("/korvane-service.db");
    }
    return options;
}
