#include "backend/config/Password.h"
#include "backend/config/Redaction.h"
#include "backend/config/Settings.h"
#include "tests/support/ConfigurationFile.h"
#include "tests/support/TestProgram.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace KOZAV::Backend;
using namespace KOZAV::Test;

class ConfigPasswordsTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void firstLineCounts_data();
    void firstLineCounts();
    void unusableFilesAreRefused_data();
    void unusableFilesAreRefused();
    void missingFileIsRefused();
    void environmentIsAskedWithoutAFile();
    void fileComesBeforeTheEnvironment();
    void secretsOfAUriAreHidden_data();
    void secretsOfAUriAreHidden();
    void passwordsOfAnyCharactersAreHidden();
    void filesWithAPasswordAreForTheirOwner_data();
    void filesWithAPasswordAreForTheirOwner();
    void freshFileHoldsNoPassword();
};

namespace {

constexpr const char* variable = "ZAV_TEST_PASSWORD";

QString passwordFile(const ConfigurationFile& folder, const QByteArray& content,
                     QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile file(folder.inFolder(QStringLiteral("password")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("%s", qPrintable(file.errorString()));
    file.close();
    if (!file.setPermissions(permissions))
        qFatal("%s", qPrintable(file.errorString()));
    return file.fileName();
}

} // namespace

void ConfigPasswordsTest::cleanup()
{
    qunsetenv(variable);
}

void ConfigPasswordsTest::firstLineCounts_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("password");
    QTest::newRow("no line end") << QByteArray("geheim") << QStringLiteral("geheim");
    QTest::newRow("line end") << QByteArray("geheim\n") << QStringLiteral("geheim");
    QTest::newRow("line end of another system") << QByteArray("geheim\r\n") << QStringLiteral("geheim");
    QTest::newRow("more lines") << QByteArray("geheim\nof the plant\n") << QStringLiteral("geheim");
    QTest::newRow("blanks belong to it") << QByteArray(" ge heim \n") << QStringLiteral(" ge heim ");
    QTest::newRow("UTF-8") << QByteArray("密码;=\n") << QStringLiteral("密码;=");
}

void ConfigPasswordsTest::firstLineCounts()
{
    QFETCH(QByteArray, content);
    const ConfigurationFile folder;
    const Result<QString> password = readPassword(passwordFile(folder, content), variable);
    QVERIFY2(password.ok(), qPrintable(password.message()));
    QTEST(password.value(), "password");
}

void ConfigPasswordsTest::unusableFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("reason");
    const int own = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("empty") << QByteArray() << own << QStringLiteral("its first line is empty");
    QTest::newRow("empty first line")
        << QByteArray("\ngeheim\n") << own << QStringLiteral("its first line is empty");
    QTest::newRow("group may read") << QByteArray("geheim\n") << (own | QFile::ReadGroup)
                                    << QStringLiteral("other users may read it");
    QTest::newRow("others may read") << QByteArray("geheim\n") << (own | QFile::ReadOther)
                                     << QStringLiteral("other users may read it");
}

void ConfigPasswordsTest::unusableFilesAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(int, permissions);
    QFETCH(QString, reason);
    const ConfigurationFile folder;
    const QString file = passwordFile(folder, content, QFile::Permissions(permissions));
    const Result<QString> password = readPassword(file, variable);
    QCOMPARE(password.code(), ErrorCode::Configuration);
    QVERIFY2(password.message().contains(file), qPrintable(password.message()));
    QVERIFY2(password.message().contains(reason), qPrintable(password.message()));
    QVERIFY(!password.message().contains(QLatin1String("geheim")));
}

void ConfigPasswordsTest::missingFileIsRefused()
{
    const ConfigurationFile folder;
    QCOMPARE(readPassword(folder.inFolder(QStringLiteral("none")), variable).code(),
             ErrorCode::Configuration);
}

void ConfigPasswordsTest::environmentIsAskedWithoutAFile()
{
    QCOMPARE(readPassword(QString(), variable).value(), QString());
    qputenv(variable, "geheim");
    QCOMPARE(readPassword(QString(), variable).value(), QStringLiteral("geheim"));
}

void ConfigPasswordsTest::fileComesBeforeTheEnvironment()
{
    qputenv(variable, "another");
    const ConfigurationFile folder;
    QCOMPARE(readPassword(passwordFile(folder, "geheim\n"), variable).value(), QStringLiteral("geheim"));
}

void ConfigPasswordsTest::secretsOfAUriAreHidden_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, const char* text, const char* shown) {
        QTest::newRow(name) << QString::fromLatin1(text) << QString::fromLatin1(shown);
    };
    row("password", "mongodb://plant:geheim@store/", "mongodb://plant:***@store/");
    row("password with an at sign", "mongodb://plant:ge@heim@store/", "mongodb://plant:***@store/");
    row("key file", "mongodb://store/?tls=true&tlsCertificateKeyFilePassword=geheim&w=1",
        "mongodb://store/?tls=true&tlsCertificateKeyFilePassword=***&w=1");
    row("in a sentence", "cannot use \"mongodb://a:geheim@b/\" now", "cannot use \"mongodb://a:***@b/\" now");
    row("slash", "mongodb://plant:ge/heim@store/", "mongodb://plant:***@store/");
    row("slash first", "mongodb://plant:/geheim@store/x", "mongodb://plant:***@store/x");
    row("colon", "mongodb://plant:ge:heim@store/", "mongodb://plant:***@store/");
    row("blanks", "mongodb://plant: ge heim @store/", "mongodb://plant:***@store/");
    row("blank before the user", "mongodb:// plant:geheim@store/", "mongodb:// plant:***@store/");
    row("question mark", "mongodb://plant:ge?he#im@store/", "mongodb://plant:***@store/");
    row("quotes", "mongodb://plant:ge\"he'im@store/", "mongodb://plant:***@store/");
    row("several at signs", "mongodb://plant:g@e@h@eim@store/", "mongodb://plant:***@store/");
    row("user with an at sign", "mongodb://me@plant:geheim@store/", "mongodb://me@plant:***@store/");
    row("no user", "mongodb://:geheim@store/", "mongodb://:***@store/");
    row("missing slash", "mongodb:/plant:geheim@store/", "mongodb:/plant:***@store/");
    row("no slash", "mongodb:plant:geheim@store/", "mongodb:plant:***@store/");
    row("no colon", "mongodb//plant:geheim@store/", "mongodb//plant:***@store/");
    row("too many slashes", "mongodb:///plant:geheim@store/", "mongodb:///plant:***@store/");
    row("backslashes", "mongodb:\\\\plant:geheim@store/", "mongodb:\\\\plant:***@store/");
    row("capitals", "MONGODB://plant:geheim@store/", "MONGODB://plant:***@store/");
    row("service name", "MongoDB+SRV://plant:ge/heim@store/", "MongoDB+SRV://plant:***@store/");
    row("encoded password", "mongodb://plant:ge%40heim@store/", "mongodb://plant:***@store/");
    row("encoded at sign", "mongodb://plant:geheim%40store/", "mongodb://plant:***%40store/");
    row("encoded colon", "mongodb://plant%3Ageheim@store/", "mongodb://plant%3A***@store/");
    row("encoded as a whole", "mongodb%3A%2F%2Fplant%3Ageheim%40store",
        "mongodb%3A%2F%2Fplant%3A***%40store");
    row("at the end of a path", "mongodb://plant:ge/heim@", "mongodb://plant:***@");
    row("another scheme", "mysql://plant:geheim@store/", "mysql://plant:***@store/");
    row("two in a line", "mongodb://a:geheim@b/ mongodb://c:ge/heim@d/",
        "mongodb://a:***@b/ mongodb://c:***@d/");
    row("two lines", "mongodb://a:geheim@b/\nx@y\nmongodb://c:geheim@d/",
        "mongodb://a:***@b/\nx@y\nmongodb://c:***@d/");
    row("option", "mongodb://store/?proxyPassword=geheim&w=1", "mongodb://store/?proxyPassword=***&w=1");
    row("option with blanks", "mongodb://store/?w=1&tlsCertificateKeyFilePassword=ge heim",
        "mongodb://store/?w=1&tlsCertificateKeyFilePassword=***");
    row("token", "mongodb://store/?authMechanismProperties=AWS_SESSION_TOKEN:geheim,A:b",
        "mongodb://store/?authMechanismProperties=AWS_SESSION_TOKEN:***,A:b");
    row("login and option", "mongodb://a:geheim@b/?proxyPassword=geheim",
        "mongodb://a:***@b/?proxyPassword=***");
    row("hidden already", "\"mongodb://a:***@b/\" cannot be used", "\"mongodb://a:***@b/\" cannot be used");
    row("none", "mongodb://plant@store/", "mongodb://plant@store/");
    row("none, with a port", "mongodb://plant@store:27017/zav?w=1", "mongodb://plant@store:27017/zav?w=1");
    row("no login", "mongodb://one:27017,two:27018/zav", "mongodb://one:27017,two:27018/zav");
    row("socket", "mongodb://%2Ftmp%2Fmongodb-27017.sock/", "mongodb://%2Ftmp%2Fmongodb-27017.sock/");
    row("words", "kind = mongodb: write to admin@plant", "kind = mongodb: write to admin@plant");
    row("what is accepted", "begins with mongodb:// or mongodb+srv://, without blanks",
        "begins with mongodb:// or mongodb+srv://, without blanks");
}

void ConfigPasswordsTest::secretsOfAUriAreHidden()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(withoutPassword(text), shown);
    QCOMPARE(withoutPassword(shown), shown);
    QCOMPARE(holdsPassword(text), text != shown);
}

/// Of passwords that are made up, of characters that mean something in a URI above all, no trace is left.
void ConfigPasswordsTest::passwordsOfAnyCharactersAreHidden()
{
    const QString characters = QString::fromUtf8(" :/@?#[]%&=\\\"'*,;.+-_~a密7");
    const QStringList heads = {QStringLiteral("mongodb://plant:"), QStringLiteral("MONGODB+SRV://:"),
                               QStringLiteral("mongodb:/pl@nt:"), QStringLiteral("mongodb:p:")};
    QRandomGenerator random(20);
    for (int round = 0; round < 20000; ++round) {
        QString password;
        const int length = random.bounded(24);
        for (int each = 0; each < length; ++each)
            password += characters.at(random.bounded(characters.size()));
        password.insert(random.bounded(password.size() + 1), QStringLiteral("GEHEIM"));
        const QString head = heads.at(round % heads.size());
        const QString text =
            QStringLiteral("document_store/uri is \"") + head + password + QStringLiteral("@store/zav\"");
        QVERIFY2(holdsPassword(text), qPrintable(text));
        const QString shown = withoutPassword(text);
        QVERIFY2(!shown.contains(QLatin1String("GEHEIM")), qPrintable(text + QLatin1Char('\n') + shown));
        QVERIFY2(shown.endsWith(QLatin1String("***@store/zav\"")), qPrintable(shown));
        QCOMPARE(withoutPassword(shown), shown);
    }
}

void ConfigPasswordsTest::filesWithAPasswordAreForTheirOwner_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QByteArray("uri = mongodb://plant:geheim@localhost/");
    QTest::newRow("slash") << QByteArray("uri = mongodb://plant:ge/heim@localhost/");
    QTest::newRow("blank, which is not accepted") << QByteArray("uri = mongodb://plant:ge heim@localhost/");
    QTest::newRow("missing slash, which is not accepted")
        << QByteArray("uri = mongodb:/plant:geheim@localhost/");
    QTest::newRow("capitals, which are not accepted")
        << QByteArray("uri = MONGODB://plant:geheim@localhost/");
    QTest::newRow("escaped") << QByteArray("uri = \"mongodb://plant:geheim\\x40localhost/\"");
    QTest::newRow("comment") << QByteArray("; uri = mongodb://plant:geheim@localhost/");
    QTest::newRow("unknown key") << QByteArray("url = mongodb://plant:geheim@localhost/");
    QTest::newRow("option") << QByteArray("uri = mongodb://localhost/?tlsCertificateKeyFilePassword=geheim");
}

void ConfigPasswordsTest::filesWithAPasswordAreForTheirOwner()
{
    QFETCH(const QByteArray, line);
    const ConfigurationFile file;
    file.writeWith("root =", line + "\nroot =");
    for (const auto other : {QFile::ReadGroup, QFile::ReadOther}) {
        QVERIFY(QFile::setPermissions(file.path(), QFile::ReadOwner | QFile::WriteOwner | other));
        const Result<Settings> settings = loadSettings(file.path());
        QCOMPARE(settings.code(), ErrorCode::Configuration);
        QVERIFY2(settings.message().contains(QLatin1String("holds a password and other users may read it")),
                 qPrintable(settings.message()));
        QVERIFY2(!settings.message().contains(QLatin1String("heim")), qPrintable(settings.message()));
    }
    QVERIFY(QFile::setPermissions(file.path(), QFile::ReadOwner | QFile::WriteOwner));
    const QString message = loadSettings(file.path()).message();
    QVERIFY2(!message.contains(QLatin1String("other users")) && !message.contains(QLatin1String("heim")),
             qPrintable(message));
}

void ConfigPasswordsTest::freshFileHoldsNoPassword()
{
    const ConfigurationFile folder;
    const QString path = folder.inFolder(QStringLiteral("fresh.ini"));
    QVERIFY(createDefaultSettings(path, folder.inFolder(QStringLiteral("data"))).ok());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!holdsPassword(QString::fromUtf8(file.readAll())));
}

ZAV_REGISTER_TEST(config_passwords, ConfigPasswordsTest, NoApplication)

#include "config_passwords.moc"
