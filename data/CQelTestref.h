#pragma once
// A test reference: one row of TestReferences (which program keeps person rows in which table).
// Its texts are 8-bit (Windows-1252) and are stored byte for byte.
#include <string>

class CQelTestref {
public:
    CQelTestref() = default;

    int GetID() const { return m_id; }
    std::string GetSoftware() const { return m_software; }
    std::string GetTableName() const { return m_tableName; }
    double GetCreated() const { return m_created; }

    bool SetID(int id) { m_id = id; return true; }
    bool SetSoftware(const char* v) { m_software = v ? v : ""; return true; }
    bool SetTableName(const char* v) { m_tableName = v ? v : ""; return true; }
    bool SetCreated(double v) { m_created = v; return true; }

private:
    int m_id = -1;  // -1 until read or inserted
    std::string m_software;
    std::string m_tableName;
    double m_created = 0.0;
};
