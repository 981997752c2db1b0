#include "backend/Operation.h"
#include "backend/Site.h"
#include "backend/database/Database.h"
#include "backend/records/SiteIdentity.h"
#include "backend/store/DocumentStore.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/ConfigurationFile.h"
#include "tests/support/TestProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include <future>
#include <thread>
#include <vector>

using namespace KOZAV::Backend;
using namespace KOZAV::Test;

class ConfigSiteTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void missingFileIsRefused();
    void foldersAreMade();
    void changesAreSeen();
    void oneCallSeesOneState();
    void callsOfAHostSeeChanges();
    void sameSizeSameTimeIsSeen();
    void brokenFileIsLoggedOncePerChange();
    void removedFileIsAFailure();
    void folderThatCannotBeMadeIsLogged();
    void passwordThatOthersMayReadIsRefused();
    void databaseStaysOpen();
    void databaseFollowsItsSection();
    void storeFollowsItsSection();
    void newPathClosesWhatWasOpen();
    void everyThreadHasItsDatabase();
    void threadsShareTheStore();
    void changesUnderManyThreads();
    void sitesAreSideBySide();
    void siteOfOneRunMakesNothing();
    void siteOfOneRunTellsWhatIsWrong();
};

namespace {

void useSite(const ConfigurationFile& file)
{
    Site::current().setConfigurationPath(file.path());
}

int userNow()
{
    const Result<Settings> settings = Site::current().settings();
    return settings.ok() ? settings->userId : -1;
}

/// Another database of the same site.
void makeDatabase(const ConfigurationFile& file, const QString& name)
{
    DatabaseSettings settings;
    settings.file = file.inFolder(name);
    const auto made = Database::create(settings);
    if (!made.ok() || !setSiteIdentity(*made.value(), loadSettings(file.path())->siteId).ok())
        qFatal("%s", qPrintable(made.message()));
}

/// Another store of the same site.
void makeStore(const ConfigurationFile& file, const QString& name)
{
    const Settings settings = loadSettings(file.path()).value();
    DocumentStoreSettings other = settings.documentStore;
    other.root = file.inFolder(name);
    if (!QDir(file.folder()).mkdir(name))
        qFatal("%s", qPrintable(name));
    const auto store = openDocumentStore(other);
    if (!store.ok() || !store.value()->setSiteMark(storeLocation(other), settings.siteId).ok())
        qFatal("%s", qPrintable(store.message()));
}

int runOn(Database& database, const char* sql)
{
    return database.change(sql, {}, Durability::Immediate).ok() ? 1 : 0;
}

} // namespace

void ConfigSiteTest::cleanup()
{
    Site::current().close();
}

void ConfigSiteTest::missingFileIsRefused()
{
    const ConfigurationFile file;
    const CapturedLog log;
    useSite(file);
    for (int i = 0; i < 3; ++i) {
        const Result<Settings> settings = Site::current().settings();
        QCOMPARE(settings.code(), ErrorCode::Configuration);
        QVERIFY2(
            settings.message().contains(QStringLiteral("there is no configuration file \"%1\"; \"zav_admin "
                                                       "init\" makes one")
                                            .arg(file.path())),
            qPrintable(settings.message()));
        QCOMPARE(Site::current().database().code(), ErrorCode::Configuration);
        QCOMPARE(Site::current().documentStore().code(), ErrorCode::Configuration);
    }
    QCOMPARE(CapturedLog::of(QtCriticalMsg).size(), 1);
    QCOMPARE(QDir(file.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // It is seen as soon as it is there.
    file.writeSite();
    QVERIFY(Site::current().database().ok());
}

void ConfigSiteTest::foldersAreMade()
{
    const ConfigurationFile file;
    file.writeSite();
    for (const char* name : {"up", "down"})
        QVERIFY(QDir(file.inFolder(QLatin1String(name))).removeRecursively());
    useSite(file);
    QCOMPARE(userNow(), 7);
    QCOMPARE(permissionsOf(file.inFolder(QStringLiteral("up"))), 0700U);
    QCOMPARE(permissionsOf(file.inFolder(QStringLiteral("down"))), 0700U);
    QVERIFY(Site::current().documentStore().ok());
}

void ConfigSiteTest::changesAreSeen()
{
    const ConfigurationFile file;
    file.write(ConfigurationFile::smallestText());
    useSite(file);
    for (int user = 1; user <= 100; ++user) {
        file.writeWith("id = 7", "id = " + QByteArray::number(user));
        QCOMPARE(userNow(), user);
    }
    QVERIFY(writeSetting(file.path(), QStringLiteral("user/id"), QStringLiteral("9")).ok());
    QCOMPARE(userNow(), 9);
}

/// The file is looked at once a call, and again where the call has waited.
void ConfigSiteTest::oneCallSeesOneState()
{
    const ConfigurationFile file;
    file.write(ConfigurationFile::smallestText());
    useSite(file);
    std::vector<int> seen;
    (void)Operation::run(ServiceOperation::GetCurrentUser, [&](Operation& /*call*/) {
        seen.push_back(userNow());
        file.writeWith("id = 7", "id = 8");
        seen.push_back(userNow());
        std::thread([&] { seen.push_back(userNow()); }).join();
        Operation::lookAnew();
        seen.push_back(userNow());
        file.writeWith("id = 7", "id = 9");
        return Status();
    });
    seen.push_back(userNow());
    QCOMPARE(seen, std::vector<int>({7, 7, 8, 8, 9}));
}

/// What a host does when it is asked to refresh or to import may take as long as it likes.
void ConfigSiteTest::callsOfAHostSeeChanges()
{
    const ConfigurationFile file;
    file.write(ConfigurationFile::smallestText());
    useSite(file);
    std::vector<int> seen;
    for (const auto operation :
         {ServiceOperation::RefreshOrigFileTable, ServiceOperation::SendEmitCamImportJobInfo}) {
        file.writeWith("id = 7", "id = 1");
        (void)Operation::run(operation, [&](Operation& /*call*/) {
            seen.push_back(userNow());
            file.writeWith("id = 7", "id = 2");
            seen.push_back(userNow());
            return Status();
        });
    }
    QCOMPARE(seen, std::vector<int>({1, 2, 1, 2}));
}

void ConfigSiteTest::sameSizeSameTimeIsSeen()
{
    const ConfigurationFile file;
    file.write(ConfigurationFile::smallestText());
    useSite(file);
    QCOMPARE(userNow(), 7);
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(file.path()).constData(), &before), 0);
    file.writeWith("id = 7", "id = 8");
    const struct timespec times[] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(-1, QFile::encodeName(file.path()).constData(), times, 0), 0);
    QCOMPARE(userNow(), 8);
}

void ConfigSiteTest::brokenFileIsLoggedOncePerChange()
{
    const ConfigurationFile file;
    file.write(ConfigurationFile::smallestText());
    useSite(file);
    QCOMPARE(userNow(), 7);
    const CapturedLog log;
    file.writeWith("id = 7", "id = seven");
    for (int i = 0; i < 5; ++i)
        QCOMPARE(userNow(), -1);
    QCOMPARE(CapturedLog::of(QtCriticalMsg).size(), 1);
    QVERIFY(CapturedLog::of(QtCriticalMsg).first().contains(QLatin1String("user/id is \"seven\"")));
    QCOMPARE(Site::current().settings().code(), ErrorCode::Configuration);
    QCOMPARE(Site::current().database().code(), ErrorCode::Configuration);
    QCOMPARE(Site::current().documentStore().code(), ErrorCode::Configuration);

    file.writeWith("id = 7", "id = eight");
    QCOMPARE(userNow(), -1);
    QCOMPARE(CapturedLog::of(QtCriticalMsg).size(), 2);
    file.write(ConfigurationFile::smallestText());
    QCOMPARE(userNow(), 7);
}

void ConfigSiteTest::removedFileIsAFailure()
{
    const ConfigurationFile file;
    file.write(ConfigurationFile::smallestText());
    useSite(file);
    QCOMPARE(userNow(), 7);
    const CapturedLog log;
    QVERIFY(QFile::remove(file.path()));
    QCOMPARE(userNow(), -1);
    QCOMPARE(userNow(), -1);
    QVERIFY(!QFile::exists(file.path()));
    QCOMPARE(CapturedLog::of(QtCriticalMsg),
             QStringList{QStringLiteral("kozav.backend.config: configuration file "
                                        "\"%1\" has been removed")
                             .arg(file.path())});
    file.write(ConfigurationFile::smallestText());
    QCOMPARE(userNow(), 7);
}

void ConfigSiteTest::folderThatCannotBeMadeIsLogged()
{
    const ConfigurationFile file;
    file.writeWith("upload = up", "upload = zav.ini/up");
    const CapturedLog log;
    useSite(file);
    QCOMPARE(userNow(), 7);
    QCOMPARE(CapturedLog::of(QtCriticalMsg).size(), 1);
    QVERIFY(CapturedLog::of(QtCriticalMsg).first().contains(file.path()));
}

void ConfigSiteTest::passwordThatOthersMayReadIsRefused()
{
    const ConfigurationFile file;
    file.writeWith("root =", "uri = mongodb://plant:geheim@localhost/\nroot =");
    QVERIFY(QFile::setPermissions(file.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const CapturedLog log;
    useSite(file);
    QCOMPARE(userNow(), -1);
    QCOMPARE(CapturedLog::of(QtCriticalMsg).size(), 1);
    QVERIFY(CapturedLog::of(QtCriticalMsg).first().contains(QLatin1String("other users may read it")));
    QVERIFY(!CapturedLog::of(QtCriticalMsg).first().contains(QLatin1String("geheim")));
    QVERIFY(QFile::setPermissions(file.path(), QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(userNow(), 7);
}

void ConfigSiteTest::databaseStaysOpen()
{
    const ConfigurationFile file;
    file.writeSite();
    useSite(file);
    const Result<Database*> first = Site::current().database();
    QVERIFY2(first.ok(), qPrintable(first.message()));
    QVERIFY(writeSetting(file.path(), QStringLiteral("user/id"), QStringLiteral("8")).ok());
    QCOMPARE(Site::current().database().value(), first.value());
    QVERIFY(QFile::exists(file.inFolder(QStringLiteral("data/site.db"))));
}

void ConfigSiteTest::databaseFollowsItsSection()
{
    const ConfigurationFile file;
    file.writeSite();
    useSite(file);
    QVERIFY(Site::current().database().ok());
    QVERIFY(writeSetting(file.path(), QStringLiteral("database/file"), QStringLiteral("other.db")).ok());
    QCOMPARE(Site::current().database().code(), ErrorCode::Configuration);
    QVERIFY(!QFile::exists(file.inFolder(QStringLiteral("other.db"))));
    makeDatabase(file, QStringLiteral("other.db"));
    const Result<Database*> other = Site::current().database();
    QVERIFY2(other.ok(), qPrintable(other.message()));
    QCOMPARE(other.value()->place(), file.inFolder(QStringLiteral("other.db")));
}

void ConfigSiteTest::storeFollowsItsSection()
{
    const ConfigurationFile file;
    file.writeSite();
    useSite(file);
    const Result<DocumentStore*> first = Site::current().documentStore();
    QVERIFY2(first.ok(), qPrintable(first.message()));
    QCOMPARE(Site::current().documentStore().value(), first.value());
    QVERIFY(writeSetting(file.path(), QStringLiteral("document_store/root"), QStringLiteral("other")).ok());
    QCOMPARE(Site::current().documentStore().code(), ErrorCode::Configuration);
    QVERIFY(!QFile::exists(file.inFolder(QStringLiteral("other"))));
    makeStore(file, QStringLiteral("other"));
    const Result<DocumentStore*> second = Site::current().documentStore();
    QVERIFY2(second.ok(), qPrintable(second.message()));
    QVERIFY(
        second.value()->put({"plant", "odbpp"}, "a.zip", QFile::encodeName(file.path()).toStdString()).ok());
    QVERIFY(QFile::exists(file.inFolder(QStringLiteral("other/plant/odbpp/files/a.zip"))));
}

void ConfigSiteTest::newPathClosesWhatWasOpen()
{
    const ConfigurationFile one;
    const ConfigurationFile two;
    for (const ConfigurationFile* file : {&one, &two}) {
        file->writeSite();
        useSite(*file);
        QCOMPARE(Site::current().configurationPath(), file->path());
        QVERIFY(Site::current().database().ok());
        QVERIFY(Site::current().documentStore().ok());
        QVERIFY(QFile::exists(file->inFolder(QStringLiteral("data/site.db"))));
    }
}

void ConfigSiteTest::everyThreadHasItsDatabase()
{
    const ConfigurationFile file;
    file.writeSite();
    useSite(file);
    Database* const mine = Site::current().database().value();
    Database* theirs = nullptr;
    int written = 0;
    std::thread thread([&] {
        theirs = Site::current().database().value();
        written = runOn(*theirs, "CREATE TABLE thread_probe (id INTEGER)");
    });
    thread.join();
    QVERIFY(theirs != nullptr);
    QVERIFY(theirs != mine);
    QCOMPARE(written, 1);
    QCOMPARE(runOn(*mine, "INSERT INTO thread_probe VALUES (1)"), 1);
}

void ConfigSiteTest::threadsShareTheStore()
{
    const ConfigurationFile file;
    file.writeSite();
    useSite(file);
    DocumentStore* const mine = Site::current().documentStore().value();
    const auto theirs =
        std::async(std::launch::async, [] { return Site::current().documentStore().value(); }).get();
    QCOMPARE(theirs, mine);
}

/// A store that a thread was given stays usable for it while others already have the next one.
void ConfigSiteTest::changesUnderManyThreads()
{
    const ConfigurationFile file;
    file.writeSite();
    for (const char* name : {"s0", "s1"})
        makeStore(file, QLatin1String(name));
    useSite(file);
    const auto work = [] {
        int failures = 0;
        for (int i = 0; i < 200; ++i) {
            const Result<DocumentStore*> store = Site::current().documentStore();
            failures += store.ok() && store.value()->list({"plant", "odbpp"}).ok() ? 0 : 1;
        }
        return failures;
    };
    auto one = std::async(std::launch::async, work);
    auto two = std::async(std::launch::async, work);
    for (int i = 0; i < 20; ++i)
        QVERIFY(
            writeSetting(file.path(), QStringLiteral("document_store/root"), QStringLiteral("s%1").arg(i % 2))
                .ok());
    QCOMPARE(one.get(), 0);
    QCOMPARE(two.get(), 0);
}

void ConfigSiteTest::sitesAreSideBySide()
{
    const ConfigurationFile one;
    const ConfigurationFile other;
    one.writeSite();
    other.writeSite();
    useSite(one);
    Site second(other.path());
    QCOMPARE(second.configurationPath(), other.path());
    const Result<Database*> mine = Site::current().database();
    const Result<Database*> theirs = second.database();
    QVERIFY2(mine.ok(), qPrintable(mine.message()));
    QVERIFY2(theirs.ok(), qPrintable(theirs.message()));
    QCOMPARE(mine.value()->place(), Site::current().settings()->database.file);
    QCOMPARE(theirs.value()->place(), second.settings()->database.file);
    second.close();
    QCOMPARE(Site::current().database().value(), mine.value());
}

void ConfigSiteTest::siteOfOneRunMakesNothing()
{
    const ConfigurationFile file;
    const CapturedLog log;
    Site site(file.path());
    const Result<Settings> missing = site.settings();
    QCOMPARE(missing.code(), ErrorCode::Configuration);
    QCOMPARE(missing.message(),
             QStringLiteral("there is no configuration file \"%1\"; \"zav_admin init\" makes one, and a site "
                            "with it")
                 .arg(file.path()));
    QVERIFY(!QFile::exists(file.path()));

    QVERIFY(createDefaultSettings(file.path(), file.inFolder(QStringLiteral("data"))).ok());
    QVERIFY(site.settings().ok());
    QVERIFY(!QFile::exists(file.inFolder(QStringLiteral("data"))));
    QCOMPARE(CapturedLog::of(QtInfoMsg), QStringList());
}

void ConfigSiteTest::siteOfOneRunTellsWhatIsWrong()
{
    const ConfigurationFile file;
    file.write("[database]\ndriver=QORACLE\n");
    const CapturedLog log;
    Site site(file.path());
    const Result<Database*> database = site.database();
    QCOMPARE(database.code(), ErrorCode::Configuration);
    QVERIFY2(database.message().contains(QStringLiteral("QORACLE")), qPrintable(database.message()));
    QCOMPARE(CapturedLog::of(QtCriticalMsg), QStringList());
}

ZAV_REGISTER_TEST(config_site, ConfigSiteTest, QCoreApplication)

#include "config_site.moc"
