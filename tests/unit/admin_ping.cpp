#include "backend/config/Settings.h"
#include "tests/support/AdminSession.h"
#include "tests/support/TestProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace KOZAV;
using namespace KOZAV::Test;
using Admin::ExitCode;

/// What "ping" tells of a site, and of one that is not all there.
class AdminPingTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void embeddedSite();
    void missingPartIsToldBesideTheOther_data();
    void missingPartIsToldBesideTheOther();
    void firstFailureDecides();
    void nothingIsMade();
    void passwordsAreNotShown();

private:
    void set(const char* key, const QString& value) const
    {
        const Backend::Status status = Backend::writeSetting(m_session->file().path(), text(key), value);
        QVERIFY2(status.ok(), qPrintable(status.message()));
    }
    void useClosedPort() const;
    /// What the JSON says of a service.
    [[nodiscard]] QJsonObject service(int number) const
    {
        return m_session->run({text("ping"), text("--json")})
            .json()[text("services")]
            .toArray()[number]
            .toObject();
    }
    [[nodiscard]] QString inData(const char* name) const
    {
        return m_session->file().inFolder(text("data/") + text(name));
    }

    std::unique_ptr<AdminSession> m_session;
};

void AdminPingTest::init()
{
    m_session = std::make_unique<AdminSession>();
    QCOMPARE(
        m_session->run({text("init"), text("--data-root"), m_session->file().inFolder(text("data"))}).err,
        QString());
}

/// Has the rows lie on a server that is not there.
void AdminPingTest::useClosedPort() const
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString port = QString::number(server.serverPort());
    server.close();
    set("database/host", text("127.0.0.1"));
    set("database/port", port);
    set("database/name", text("site"));
    set("database/user", text("plant"));
    set("database/connect_timeout", text("2"));
    set("database/driver", text("QMYSQL"));
}

void AdminPingTest::embeddedSite()
{
    const AdminOutcome outcome = m_session->run({text("ping")});
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.code, ExitCode::Success);
    const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].contains(QRegularExpression(
                 text("^rows +reachable +SQLite 3\\.[0-9.]+ +/.*/data/site\\.db +local +- +[0-9.]+ ms$"))),
             qPrintable(outcome.out));
    QVERIFY2(lines[2].contains(QRegularExpression(
                 text("^files +reachable +local folder +/.*/data/store +local +- +[0-9.]+ ms$"))),
             qPrintable(outcome.out));

    const QJsonObject rows = service(0);
    QCOMPARE(rows[text("service")].toString(), text("rows"));
    QVERIFY(rows[text("reachable")].toBool());
    QVERIFY(rows[text("engine")].toString().startsWith(text("SQLite 3.")));
    QCOMPARE(rows[text("place")].toString(), inData("site.db"));
    QVERIFY(!rows[text("remote")].toBool(true));
    QCOMPARE(rows[text("encryption")], QJsonValue(QString()));
    QCOMPARE(rows[text("topology")], QJsonValue(QString()));
    QVERIFY(rows[text("latency_ms")].toDouble() > 0);
    QVERIFY(rows[text("latency_ms")].toDouble() < 1000);
    QCOMPARE(service(1)[text("service")].toString(), text("files"));
    QCOMPARE(service(1)[text("place")].toString(), inData("store"));
}

void AdminPingTest::missingPartIsToldBesideTheOther_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("code");
    QTest::newRow("database file") << text("file") << 0 << 5;
    QTest::newRow("store folder") << text("store") << 1 << 5;
    QTest::newRow("database server") << text("server") << 0 << 6;
}

void AdminPingTest::missingPartIsToldBesideTheOther()
{
    QFETCH(const QString, part);
    QFETCH(const int, failed);
    QFETCH(const int, code);
    if (part == text("file"))
        QVERIFY(QFile::remove(inData("site.db")));
    else if (part == text("store"))
        QVERIFY(QDir(inData("store")).removeRecursively());
    else
        useClosedPort();
    const AdminOutcome outcome = m_session->run({text("ping"), text("--json")});
    QCOMPARE(static_cast<int>(outcome.code), code);
    QCOMPARE(outcome.failure()[text("code")].toInt(), code);
    const QJsonArray services = outcome.json()[text("services")].toArray();
    QCOMPARE(services.size(), 2);
    QVERIFY(!services[failed][text("reachable")].toBool(true));
    QCOMPARE(services[failed][text("code")].toInt(), code);
    QVERIFY(!services[failed][text("error")].toString().isEmpty());
    QVERIFY(!services[failed][text("place")].toString().isEmpty());
    QVERIFY(services[1 - failed][text("reachable")].toBool());

    const AdminOutcome shown = m_session->run({text("ping")});
    QVERIFY(shown.out.contains(text("reachable ")));
    QVERIFY(shown.out.contains(text("failed ")));
    QVERIFY(shown.out.contains(services[failed][text("error")].toString()));
    QVERIFY(shown.err.startsWith(text("zav_admin: ")));
}

void AdminPingTest::firstFailureDecides()
{
    useClosedPort();
    QVERIFY(QDir(inData("store")).removeRecursively());
    const AdminOutcome outcome = m_session->run({text("ping")});
    QCOMPARE(outcome.code, ExitCode::Unavailable);
    QVERIFY(outcome.out.contains(text("\nrows: ")));
    QVERIFY(outcome.out.contains(text("\nfiles: ")));
    QCOMPARE(service(1)[text("code")].toInt(), 5);
}

void AdminPingTest::nothingIsMade()
{
    QVERIFY(QDir(inData("")).removeRecursively());
    QCOMPARE(m_session->run({text("ping")}).code, ExitCode::Configuration);
    QVERIFY(!QFileInfo::exists(inData("")));
}

void AdminPingTest::passwordsAreNotShown()
{
    set("document_store/uri", text("mongodb://plant:geheim@127.0.0.1:1/?serverSelectionTimeoutMS=500"
                                   "&connectTimeoutMS=500"));
    set("document_store/kind", text("mongodb"));
    for (const QStringList& arguments : {QStringList({text("ping")}), {text("ping"), text("--json")}}) {
        const AdminOutcome outcome = m_session->run(arguments);
        QVERIFY(outcome.code != ExitCode::Success);
        QVERIFY2(!(outcome.out + outcome.err).contains(text("geheim")),
                 qPrintable(outcome.out + outcome.err));
        QVERIFY(outcome.out.contains(text("127.0.0.1:1/zav_import")));
    }
}

ZAV_REGISTER_TEST(admin_ping, AdminPingTest, QCoreApplication)

#include "admin_ping.moc"
