#pragma once
// The SoftwareVersion table: one row per program that works on the shared file. Texts are 8-bit.
#include "data/CaQelDatabase.h"

#include <string>

class CQelVersionDataCtrl {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE SoftwareVersion ( Software varchar(100), Version varchar(50), Created double, LastChange double);";

    // Creates the table when missing. No change counter.
    explicit CQelVersionDataCtrl(CaQelDatabase* database);
    CQelVersionDataCtrl(const CQelVersionDataCtrl&) = delete;
    CQelVersionDataCtrl& operator=(const CQelVersionDataCtrl&) = delete;

    CaQelDatabase* GetDatabase() const { return m_database; }
    bool CreateTable();
    // version := the Version of each row of the software in turn (the last row wins; unchanged without
    // a row). False, silently, when the select cannot run.
    bool Select(const std::string& software, std::string& version);
    // A new row (software, version, now, now).
    bool Insert(const std::string& software, const std::string& version);
    // Version and LastChange of every row of the software.
    bool Update(const std::string& software, const std::string& version);

private:
    CaQelDatabase* m_database;  // borrowed
};
