#include "backend/config/Settings.h"
#include "backend/database/Database.h"
#include "tests/support/AdminSession.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TestProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace KOZAV;
using namespace KOZAV::Test;
using Admin::ExitCode;

/// Making a site on servers: what the options say, and what a failure leaves behind.
class AdminInitTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void misuseIsNamed_data();
    void misuseIsNamed();
    void passwordOnTheCommandLineIsRefused();
    void failedInitLeavesNothing_data();
    void failedInitLeavesNothing();
    void failedInitKeepsWhatWasThere();
    void presentConfigurationMustAgree_data();
    void presentConfigurationMustAgree();
    void siteOnAServer();
    void missingDatabaseIsMade();
    void unencryptedServerNeedsPermission();

private:
    [[nodiscard]] AdminOutcome make(const QStringList& more) const
    {
        return m_session->run(QStringList({text("--json"), text("init"), text("--data-root"),
                                           m_session->file().inFolder(text("data"))}) +
                              more);
    }
    [[nodiscard]] QString setting(const char* key) const
    {
        return Backend::readSetting(m_session->file().path(), text(key)).value();
    }
    [[nodiscard]] QStringList filesBeside() const
    {
        return QDir(m_session->file().folder())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    [[nodiscard]] static QStringList optionsFor(const Backend::DatabaseSettings& settings);

    std::unique_ptr<AdminSession> m_session;
};

namespace {

MariaDbServer* server()
{
#ifdef ZAV_WITH_MARIADB_SERVER
    static MariaDbServer started;
    return &started;
#else
    return nullptr;
#endif
}

QString closedPort()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        qFatal("no free port");
    return QString::number(closed.serverPort());
}

QStringList closedServer()
{
    return {text("--database-host=127.0.0.1"), text("--database-port=") + closedPort(),
            text("--database-name=site"), text("--database-user=plant")};
}

bool partWasMade(const AdminOutcome& outcome, const char* part)
{
    const QJsonArray parts = outcome.json()[text("parts")].toArray();
    for (const QJsonValue& value : parts)
        if (value[text("part")].toString() == text(part))
            return value[text("made")].toBool();
    qFatal("no part %s in %s", part, qPrintable(outcome.out + outcome.err));
}

} // namespace

void AdminInitTest::init()
{
    m_session = std::make_unique<AdminSession>();
}

QStringList AdminInitTest::optionsFor(const Backend::DatabaseSettings& settings)
{
    return {text("--database-host"),        settings.host,           text("--database-port"),
            QString::number(settings.port), text("--database-name"), settings.name,
            text("--database-user"),        settings.user,           text("--database-password-file"),
            settings.passwordFile};
}

void AdminInitTest::misuseIsNamed_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("no host") << QStringList({text("--database-name=site")})
                             << text("--database-name needs --database-host");
    QTest::newRow("no name") << QStringList({text("--database-host=h"), text("--database-user=u")})
                             << text("--database-host needs --database-name");
    QTest::newRow("no user") << QStringList({text("--database-host=h"), text("--database-name=n")})
                             << text("--database-host needs --database-user");
    QTest::newRow("empty host") << QStringList({text("--database-host="), text("--database-name=n"),
                                                text("--database-user=u")})
                                << text("--database-host is empty");
    QTest::newRow("no URI") << QStringList({text("--mongodb-password-file=f")})
                            << text("--mongodb-password-file needs --mongodb-uri");
    QTest::newRow("no server") << QStringList({text("--allow-plaintext")})
                               << text("--allow-plaintext needs --database-host or --mongodb-uri");
    QTest::newRow("port") << QStringList({text("--database-host=127.0.0.1"), text("--database-name=n"),
                                          text("--database-user=u"), text("--database-port=70000")})
                          << text("database/port is \"70000\"; accepted is a number from 1 to 65535");
    QTest::newRow("URI") << QStringList({text("--mongodb-uri=http://h/")})
                         << text("document_store/uri is \"http://h/\"");
    QTest::newRow("not encrypted") << QStringList({text("--database-host=db.example"),
                                                   text("--database-name=n"), text("--database-user=u")})
                                   << text("database/tls_ca is missing");
}

void AdminInitTest::misuseIsNamed()
{
    QFETCH(const QStringList, options);
    QFETCH(const QString, message);
    const AdminOutcome outcome = make(options);
    QCOMPARE(outcome.code, ExitCode::Usage);
    QVERIFY2(outcome.failure()[text("error")].toString().contains(message), qPrintable(outcome.err));
    QCOMPARE(filesBeside(), QStringList());
    // The file is called as it would have been.
    QVERIFY(!outcome.err.contains(text(".new-")));
}

void AdminInitTest::passwordOnTheCommandLineIsRefused()
{
    const AdminOutcome outcome = make({text("--mongodb-uri"), text("mongodb://plant:geheim@localhost/")});
    QCOMPARE(outcome.code, ExitCode::Usage);
    QVERIFY2(outcome.err.contains(text("document_store/password_file")), qPrintable(outcome.err));
    QVERIFY(outcome.err.contains(text("--mongodb-password-file")));
    QVERIFY(!outcome.err.contains(text("geheim")));
    QCOMPARE(filesBeside(), QStringList());
}

void AdminInitTest::failedInitLeavesNothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("database server") << closedServer();
    QTest::newRow("document server") << QStringList(
        {text("--mongodb-uri"),
         text("mongodb://127.0.0.1:%1/?serverSelectionTimeoutMS=500&connectTimeoutMS=500")
             .arg(closedPort())});
}

void AdminInitTest::failedInitLeavesNothing()
{
    QFETCH(const QStringList, options);
    const AdminOutcome outcome = make(options);
    QVERIFY(outcome.code != ExitCode::Success);
    QCOMPARE(outcome.out, QString());
    QVERIFY(!QFileInfo::exists(m_session->file().path()));
    QCOMPARE(filesBeside().filter(text(".ini")), QStringList());
    // The next one is free to make another kind of site.
    QCOMPARE(make({}).err, QString());
    QCOMPARE(setting("database/driver"), text("QSQLITE"));
    QCOMPARE(setting("document_store/kind"), text("local"));
}

void AdminInitTest::failedInitKeepsWhatWasThere()
{
    QCOMPARE(make({}).err, QString());
    for (const auto& [key, value] : {std::make_pair("database/host", "127.0.0.1"),
                                     {"database/name", "site"},
                                     {"database/user", "plant"},
                                     {"database/driver", "QMYSQL"}})
        QVERIFY(Backend::writeSetting(m_session->file().path(), text(key), text(value)).ok());
    QVERIFY(Backend::writeSetting(m_session->file().path(), text("database/port"), closedPort()).ok());
    const QByteArray before = m_session->file().content();
    QCOMPARE(make({}).code, ExitCode::Unavailable);
    QCOMPARE(m_session->file().content(), before);
}

void AdminInitTest::presentConfigurationMustAgree_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("rows") << closedServer() << text("with database/host = \"\"");
    QTest::newRow("files") << QStringList({text("--mongodb-uri=mongodb://localhost/")})
                           << text("with document_store/uri = \"\"");
}

void AdminInitTest::presentConfigurationMustAgree()
{
    QFETCH(const QStringList, options);
    QFETCH(const QString, message);
    QCOMPARE(make({}).err, QString());
    const QByteArray before = m_session->file().content();
    const AdminOutcome outcome = make(options);
    QCOMPARE(outcome.code, ExitCode::AlreadyExists);
    QVERIFY2(outcome.failure()[text("error")].toString().contains(message), qPrintable(outcome.err));
    QCOMPARE(m_session->file().content(), before);
}

void AdminInitTest::siteOnAServer()
{
    if (server() == nullptr)
        QSKIP("there is no MariaDB server");
    const Backend::DatabaseSettings place = server()->makeDatabase();
    const AdminOutcome made = make(optionsFor(place));
    QCOMPARE(made.err, QString());
    QVERIFY(partWasMade(made, "configuration"));
    QVERIFY(!partWasMade(made, "database"));
    QCOMPARE(setting("database/driver"), text("QMYSQL"));
    QCOMPARE(setting("database/port"), QString::number(place.port));
    QCOMPARE(setting("database/password_file"), place.passwordFile);
    QCOMPARE(setting("database/allow_plaintext"), text("false"));
    QCOMPARE(filesBeside().filter(text(".ini")), QStringList({text("zav.ini")}));
    QCOMPARE(permissionsOf(m_session->file().path()), 0600U);
    QVERIFY(!QFileInfo::exists(m_session->file().inFolder(text("data/site.db"))));

    const AdminOutcome again = make(optionsFor(place));
    QCOMPARE(again.err, QString());
    QVERIFY(!partWasMade(again, "configuration"));
    QCOMPARE(m_session->run({text("company"), text("add"), text("--code=HX"), text("--name=N")}).err,
             QString());
    const AdminOutcome sameCode =
        m_session->run({text("company"), text("add"), text("--code=hx"), text("--name=M")});
    QCOMPARE(sameCode.code, ExitCode::AlreadyExists);
    QVERIFY2(sameCode.err.contains(text("the company \"N\" has the code \"HX\"")), qPrintable(sameCode.err));
    const QJsonObject rows =
        m_session->run({text("ping"), text("--json")}).json()[text("services")].toArray()[0].toObject();
    QVERIFY(rows[text("engine")].toString().startsWith(text("MariaDB ")));
    QVERIFY(rows[text("remote")].toBool());
    QCOMPARE(rows[text("encryption")].toString(), QString());
    QVERIFY(m_session->run({text("ping")}).out.contains(text(" no ")));
}

void AdminInitTest::missingDatabaseIsMade()
{
    if (server() == nullptr)
        QSKIP("there is no MariaDB server");
    const Backend::DatabaseSettings place = server()->makeDatabase();
    QVERIFY(server()->run(place, text("DROP DATABASE ") + place.name));
    const AdminOutcome made = make(optionsFor(place));
    QCOMPARE(made.err, QString());
    QVERIFY(partWasMade(made, "database"));
    QCOMPARE(m_session->run({text("company"), text("list")}).code, ExitCode::Success);
    QCOMPARE(server()->value(place, text("SELECT version FROM schema_version")), text("4"));
}

void AdminInitTest::unencryptedServerNeedsPermission()
{
    QStringList options = {text("--database-host=192.0.2.1"), text("--database-name=site"),
                           text("--database-user=plant")};
    QCOMPARE(make(options).code, ExitCode::Usage);
    QCOMPARE(filesBeside(), QStringList());
    options << text("--database-tls-ca=absent.pem");
    const AdminOutcome outcome = make(options);
    QCOMPARE(outcome.code, ExitCode::Configuration);
    QVERIFY2(outcome.err.contains(QDir::current().filePath(text("absent.pem"))), qPrintable(outcome.err));
}

ZAV_REGISTER_TEST(admin_init, AdminInitTest, QCoreApplication)

#include "admin_init.moc"
