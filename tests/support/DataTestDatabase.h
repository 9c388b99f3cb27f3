#pragma once
// The database every data-store test works on, and a raw connection playing a sibling program.
// All data tests obtain both through the functions here, so a keyed run changes only this file.
#include "data/CaQelDatabase.h"
#include "data/DataErrorReporter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace testsupport {

// The keys the data tests run under: an empty key is a plain file.
std::vector<QByteArray> dataTestKeys();

// Opens (creating when missing) the file with the database object of the program. A lock held by
// another connection makes a statement fail at once as busy.
std::unique_ptr<CaQelDatabase> openTestDatabase(const QString& path, const QByteArray& key = QByteArray());

// A raw SQLite connection to the same file, as another program of the family opens it.
class SiblingConnection {
public:
    SiblingConnection(const QString& path, const QByteArray& key = QByteArray());
    ~SiblingConnection();
    SiblingConnection(const SiblingConnection&) = delete;
    SiblingConnection& operator=(const SiblingConnection&) = delete;

    sqlite3* handle() const { return m_db; }
    // Runs SQL; answers the engine's error text, empty on success.
    std::string exec(const std::string& sql);
    // The first column of every row, as text ("NULL" for a NULL value).
    std::vector<std::string> column(const std::string& sql);
    // The first column of the first row, as text; empty without a row.
    std::string value(const std::string& sql);
    long long count(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
};

// Collects what the data store reports while it lives.
class DataErrorCapture {
public:
    DataErrorCapture();
    ~DataErrorCapture();
    const QStringList& texts() const { return *m_texts; }
    void clear() { m_texts->clear(); }

private:
    std::shared_ptr<QStringList> m_texts = std::make_shared<QStringList>();
    DataErrorHandler m_previous;
};

// Statements still open on a connection (every controller call must leave none).
int openStatements(sqlite3* db);

// A fresh file in a temporary folder per test, run once per key of dataTestKeys().
class DataFileTest : public ::testing::TestWithParam<QByteArray> {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path() const { return m_dir.filePath(QStringLiteral("qel.s3db")); }
    const QByteArray& key() const { return GetParam(); }
    // The program's database object (opened on first use; reopen() starts "the next program start").
    CaQelDatabase* db();
    void reopen();
    void closeDatabase() { m_db.reset(); }
    // Closes the program's database and the sibling's connection and removes the file and its journal:
    // the next use starts on a new file (for a table of cases, one file each).
    void removeFile();
    SiblingConnection& sibling();

    DataErrorCapture m_errors;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CaQelDatabase> m_db;
    std::unique_ptr<SiblingConnection> m_sibling;
};

// Instantiates a DataFileTest suite for every key of dataTestKeys().
#define KELVO_DATA_FILE_TESTS(Suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Keys, Suite, ::testing::ValuesIn(::testsupport::dataTestKeys()),                   \
                             [](const ::testing::TestParamInfo<QByteArray>& info) {                            \
                                 return info.param.isEmpty() ? std::string("Plain") : std::string("Keyed");     \
                             })

} // namespace testsupport
