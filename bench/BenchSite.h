#pragma once

#include "bench/DelayingProxy.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

namespace KOZAV::Test {
class GridFsPeer;
class MariaDbServer;
} // namespace KOZAV::Test

namespace KOZAV::Bench {

/// A server of GridFS: $ZAV_TEST_MONGODB_URI's, or the tests' own peer, started for it. Ends the program
/// where there is none.
class FileServer final
{
public:
    FileServer();
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    [[nodiscard]] QString uri() const;
    /// The same server at another place: what listens there passes on to it.
    [[nodiscard]] QString uriAt(std::uint16_t port) const;
    /// A proxy to the (first) server.
    [[nodiscard]] std::unique_ptr<DelayingProxy> proxy(std::chrono::microseconds delay) const;
    /// What it is, for the reader of figures.
    [[nodiscard]] QString description() const;

private:
    std::unique_ptr<Test::GridFsPeer> m_peer;
};

/// A fresh site in $TMPDIR, which the services of this process work on until the object ends. Where it is on
/// servers, these are those of the tests, or the ones that $ZAV_TEST_MARIADB_URI
/// (mariadb://USER:PASSWORD@HOST:PORT, an account that may make databases) and $ZAV_TEST_MONGODB_URI name,
/// and all that passes goes through proxies. Ends the program where the site cannot be made.
class BenchSite final
{
public:
    enum class Engines {
        Embedded,      ///< SQLite and a local folder
        MariaDb,       ///< and a local folder
        MariaDbGridFs, ///< servers only
    };
    BenchSite(Engines engines, std::chrono::microseconds delay);
    ~BenchSite();
    BenchSite(const BenchSite&) = delete;
    BenchSite& operator=(const BenchSite&) = delete;

    [[nodiscard]] QString configuration() const;
    [[nodiscard]] QString path(const QString& name) const { return m_folder.filePath(name); }
    void addCompany(const QString& code, const QString& name) const;
    [[nodiscard]] int jobs() const;
    /// Bytes of all stored files.
    [[nodiscard]] qint64 storedBytes() const;
    /// What has passed to and from the servers.
    [[nodiscard]] Traffic rowTraffic() const;
    [[nodiscard]] Traffic fileTraffic() const;
    [[nodiscard]] QString serverDescription() const;

private:
    void nameRowServer(std::chrono::microseconds delay);
    void nameFileServer(std::chrono::microseconds delay);
    void set(const char* key, const QString& value) const;

    QTemporaryDir m_folder;
    std::unique_ptr<Test::MariaDbServer> m_rowServer;
    std::optional<FileServer> m_fileServer;
    std::unique_ptr<DelayingProxy> m_rowProxy;
    std::unique_ptr<DelayingProxy> m_fileProxy;
    QString m_rowDescription;
    QString m_givenDatabase; ///< on a server that was there before
};

} // namespace KOZAV::Bench
