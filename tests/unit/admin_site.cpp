#include "admin/Application.h"
#include "backend/config/SettingRules.h"
#include "tests/support/AdminSession.h"
#include "tests/support/TestProgram.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace KOZAV;
using namespace KOZAV::Test;
using Admin::ExitCode;

/// Making and configuring a site, and the command line as a whole.
class AdminSiteTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void initMakesWhatIsMissing();
    void initUsesAConfigurationThatIsThere();
    void initKeepsToItsDataRoot();
    void everyVerbNeedsAConfiguration_data();
    void everyVerbNeedsAConfiguration();
    void configurationIsShownAndChanged();
    void keysAreListed();
    void configurationMistakesAreNamed_data();
    void configurationMistakesAreNamed();
    void brokenConfigurationIsNamed();
    void passwordsAreNotShown();
    void misuseIsNamed_data();
    void misuseIsNamed();
    void helpNamesEveryVerb();
    void lostOutputIsAFailure();

private:
    std::unique_ptr<AdminSession> m_session;
};

void AdminSiteTest::init()
{
    m_session = std::make_unique<AdminSession>();
}

void AdminSiteTest::initMakesWhatIsMissing()
{
    const QString data = m_session->file().inFolder(QStringLiteral("data"));
    const QStringList command = {text("--json"), text("init"), text("--data-root"), data};
    const AdminOutcome first = m_session->run(command);
    QCOMPARE(first.code, ExitCode::Success);
    QCOMPARE(first.err, QString());
    QStringList parts;
    const QJsonArray made = first.json().value(text("parts")).toArray();
    for (const QJsonValue& part : made) {
        parts << part[text("part")].toString();
        QVERIFY2(part[text("made")].toBool(), qPrintable(parts.last()));
        QVERIFY2(QFileInfo::exists(part[text("path")].toString()), qPrintable(parts.last()));
    }
    QCOMPARE(parts, QStringList({text("configuration"), text("database"), text("document store"),
                                 text("upload cache"), text("download cache")}));
    QCOMPARE(permissionsOf(m_session->file().path()), 0600U);
    QCOMPARE(permissionsOf(data), 0700U);

    const AdminOutcome second = m_session->run(command);
    QCOMPARE(second.code, ExitCode::Success);
    const QJsonArray present = second.json().value(text("parts")).toArray();
    QCOMPARE(present.size(), 5);
    for (const QJsonValue& part : present)
        QVERIFY(!part[text("made")].toBool());
    QCOMPARE(m_session->run({text("init")}).out.count(text("present")), 5);
}

void AdminSiteTest::initUsesAConfigurationThatIsThere()
{
    m_session->file().write(ConfigurationFile::smallestText());
    const AdminOutcome outcome = m_session->run({text("init")});
    QCOMPARE(outcome.err, QString());
    QVERIFY(m_session->file().content().startsWith(ConfigurationFile::smallestText() + "\n[site]\nid = "));
    QVERIFY(QFileInfo::exists(m_session->file().inFolder(QStringLiteral("data/site.db"))));
    QVERIFY(QFileInfo(m_session->file().inFolder(QStringLiteral("data/store"))).isDir());
    QCOMPARE(outcome.out.count(text("made")), 4);
}

void AdminSiteTest::initKeepsToItsDataRoot()
{
    QCOMPARE(
        m_session
            ->run({text("init"), text("--data-root"), m_session->file().inFolder(QStringLiteral("data"))})
            .code,
        ExitCode::Success);
    const AdminOutcome other = m_session->run(
        {text("init"), text("--data-root"), m_session->file().inFolder(QStringLiteral("other"))});
    QCOMPARE(other.code, ExitCode::AlreadyExists);
    QVERIFY2(other.err.contains(m_session->file().path()), qPrintable(other.err));
    QVERIFY(!QFileInfo::exists(m_session->file().inFolder(QStringLiteral("other"))));
    QCOMPARE(m_session->run({text("init"), text("--data-root="), text("--json")})
                 .failure()
                 .value(text("code"))
                 .toInt(),
             2);
}

void AdminSiteTest::everyVerbNeedsAConfiguration_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("company add") << QStringList(
        {text("company"), text("add"), text("--code=A"), text("--name=B")});
    QTest::newRow("company list") << QStringList({text("company"), text("list")});
    QTest::newRow("company rename") << QStringList(
        {text("company"), text("rename"), text("--code=A"), text("--name=B")});
    QTest::newRow("jobs") << QStringList({text("jobs")});
    QTest::newRow("get") << QStringList({text("get"), text("J"), text("F")});
    QTest::newRow("config get") << QStringList({text("config"), text("get")});
    QTest::newRow("ping") << QStringList({text("ping")});
    QTest::newRow("migrate") << QStringList({text("migrate"), text("--to=other.ini")});
    QTest::newRow("config set") << QStringList({text("config"), text("set"), text("user/id"), text("2")});
}

void AdminSiteTest::everyVerbNeedsAConfiguration()
{
    QFETCH(QStringList, arguments);
    const AdminOutcome outcome = m_session->run(arguments);
    QCOMPARE(outcome.code, ExitCode::Configuration);
    QCOMPARE(outcome.out, QString());
    QVERIFY2(outcome.err.contains(m_session->file().path()), qPrintable(outcome.err));
    QVERIFY(!QFileInfo::exists(m_session->file().path()));
}

void AdminSiteTest::configurationIsShownAndChanged()
{
    m_session->file().write(ConfigurationFile::smallestText());
    QCOMPARE(m_session->run({text("config"), text("get"), text("robot/port")}).out, text("9098\n"));
    QCOMPARE(m_session->run({text("config"), text("set"), text("robot/port"), text("4711")}).out,
             text("robot/port = 4711\n"));
    const QJsonObject one =
        m_session->run({text("config"), text("get"), text("robot/port"), text("--json")}).json();
    QCOMPARE(one, QJsonObject({{text("key"), text("robot/port")}, {text("value"), text("4711")}}));
    const QJsonObject all = m_session->run({text("config"), text("get"), text("--json")}).json();
    QCOMPARE(all.value(text("file")).toString(), m_session->file().path());
    const QJsonObject settings = all.value(text("settings")).toObject();
    QCOMPARE(settings.size(), static_cast<int>(Backend::settingRules().size()));
    QCOMPARE(settings.value(text("robot/port")).toString(), text("4711"));
    QVERIFY(m_session->run({text("config"), text("get")})
                .out.contains(QRegularExpression(text("\nuser/name +Ada\n"))));
}

void AdminSiteTest::keysAreListed()
{
    const AdminOutcome listed = m_session->run({text("config"), text("list"), text("--json")});
    QCOMPARE(listed.err, QString());
    const QJsonArray keys = listed.json().value(text("keys")).toArray();
    QCOMPARE(keys.size(), static_cast<int>(Backend::settingRules().size()));
    const QString lines = m_session->run({text("config"), text("list")}).out;
    for (const QJsonValue& key : keys) {
        QVERIFY(Backend::findSettingRule(key[text("key")].toString()) != nullptr);
        QVERIFY(lines.contains(key[text("meaning")].toString()));
    }
    const QJsonValue port = keys.at(3);
    QCOMPARE(port[text("key")].toString(), text("database/port"));
    QCOMPARE(port[text("accepted")].toString(), text("a number from 1 to 65535"));
    QCOMPARE(port[text("default")].toString(), text("3306"));
    QCOMPARE(port[text("required")].toString(), QString());
    QCOMPARE(keys.at(2)[text("required")].toString(), text("database/driver = QMYSQL"));
    QCOMPARE(keys.last()[text("key")].toString(), text("site/backup"));
    QVERIFY2(!QFileInfo::exists(m_session->file().path()), "no configuration is needed");
}

void AdminSiteTest::configurationMistakesAreNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown key") << QStringList({text("get"), text("robot/prot")})
                                 << text(
                                        "robot/prot is not a known key; accepted are robot/host, robot/port");
    QTest::newRow("unknown key to set")
        << QStringList({text("set"), text("x"), text("1")}) << text("x is not a known key");
    QTest::newRow("unfit value") << QStringList({text("set"), text("robot/port"), text("0")})
                                 << text("robot/port is \"0\"; accepted is a number from 1 to 65535");
    QTest::newRow("no value") << QStringList({text("set"), text("robot/port")})
                              << text("\"config set\" needs VALUE; usage: zav_admin config set KEY VALUE");
    QTest::newRow("too much") << QStringList({text("get"), text("a"), text("b")})
                              << text("\"config get\" takes no \"b\"");
}

void AdminSiteTest::configurationMistakesAreNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    m_session->file().write(ConfigurationFile::smallestText());
    const AdminOutcome outcome = m_session->run(QStringList({text("config")}) + arguments);
    QCOMPARE(outcome.code, ExitCode::Usage);
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    QCOMPARE(m_session->file().content(), ConfigurationFile::smallestText());
}

void AdminSiteTest::brokenConfigurationIsNamed()
{
    m_session->file().writeWith("9098", "high");
    const AdminOutcome outcome = m_session->run({text("jobs"), text("--json")});
    QCOMPARE(outcome.code, ExitCode::Configuration);
    QCOMPARE(outcome.failure().value(text("code")).toInt(), 5);
    QVERIFY(outcome.failure().value(text("error")).toString().contains(text("robot/port is \"high\"")));
    QCOMPARE(m_session->run({text("config"), text("set"), text("user/id"), text("2")}).code,
             ExitCode::Configuration);
    QCOMPARE(m_session->run({text("config"), text("set"), text("robot/port"), text("1")}).code,
             ExitCode::Success);
}

void AdminSiteTest::passwordsAreNotShown()
{
    const QString uri = text("mongodb://plant:geheim@localhost/");
    m_session->file().writeWith("root =", "uri = " + uri.toUtf8() + "\nroot =");
    QVERIFY(QFile::setPermissions(m_session->file().path(), QFile::ReadOwner | QFile::WriteOwner));
    const AdminOutcome set = m_session->run({text("config"), text("set"), text("document_store/uri"), uri});
    QCOMPARE(set.code, ExitCode::Usage);
    QVERIFY2(set.err.contains(text("document_store/uri holds a password")), qPrintable(set.err));
    QVERIFY2(!set.err.contains(text("geheim")), qPrintable(set.err));
    QVERIFY(m_session->run({text("config"), text("get"), text("document_store/uri")})
                .out.contains(text("mongodb://plant:***@localhost/")));
    QVERIFY(m_session->file().content().contains("geheim"));
    QVERIFY(!m_session->run({text("config"), text("get")}).out.contains(text("geheim")));
    QVERIFY(!m_session->run({text("config"), text("get"), text("--json")}).out.contains(text("geheim")));
    QVERIFY(!m_session->run({text("config"), text("get"), uri}).err.contains(text("geheim")));
}

void AdminSiteTest::misuseIsNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no verb") << QStringList() << text("a verb is missing");
    QTest::newRow("unknown verb") << QStringList({text("frobnicate")}) << text("unknown verb \"frobnicate\"");
    QTest::newRow("half a verb") << QStringList({text("company")}) << text("unknown verb \"company\"");
    QTest::newRow("unknown option") << QStringList({text("jobs"), text("--what")})
                                    << text("unknown option --what");
    QTest::newRow("unknown letter") << QStringList({text("jobs"), text("-x")}) << text("unknown option -x");
    QTest::newRow("help verb of nothing")
        << QStringList({text("help"), text("x")}) << text("unknown verb \"x\"");
    QTest::newRow("help of nothing") << QStringList({text("x"), text("--help")})
                                     << text("unknown verb \"x\"");
}

void AdminSiteTest::misuseIsNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const AdminOutcome outcome = m_session->run(arguments);
    QCOMPARE(outcome.code, ExitCode::Usage);
    QCOMPARE(outcome.out, QString());
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    const QJsonObject failure = m_session->run(QStringList({text("--json")}) + arguments).failure();
    QCOMPARE(failure.value(text("code")).toInt(), 2);
    QVERIFY(failure.value(text("error")).toString().contains(message));
}

void AdminSiteTest::helpNamesEveryVerb()
{
    const QString help = m_session->run({text("--help")}).out;
    for (const char* verb :
         {"init", "ping", "migrate --to FILE", "company add", "company list", "company rename", "jobs",
          "get JOB FILE", "config get [KEY]", "config list", "config set KEY VALUE", "help [VERB...]",
          "-h, --help", "--config FILE", "--json", "Exit codes:"})
        QVERIFY2(help.contains(text(verb)), verb);
    const QString verbHelp = m_session->run({text("company"), text("add"), text("--help")}).out;
    QVERIFY(verbHelp.contains(text("Usage: zav_admin company add --code CODE --name NAME")));
    QCOMPARE(m_session->run({text("--help"), text("--json")}).json().value(text("help")).toString(), help);
}

void AdminSiteTest::lostOutputIsAFailure()
{
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly))
        QSKIP("there is no /dev/full");
    QBuffer err;
    err.open(QIODevice::WriteOnly);
    QCOMPARE(Admin::runCommandLine({text("--help")}, full, err), ExitCode::Failure);
    QVERIFY2(err.data().contains("cannot be written"), err.data().constData());
}

ZAV_REGISTER_TEST(admin_site, AdminSiteTest, QCoreApplication)

#include "admin_site.moc"
