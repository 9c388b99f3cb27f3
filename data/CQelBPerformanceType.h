#pragma once
// A performance type: one row of BalanceProtocolPerformanceTypes. Its texts are 8-bit (Windows-1252).
#include <string>

class CQelBPerformanceType {
public:
    CQelBPerformanceType() = default;

    int GetID() const { return m_id; }
    std::string GetName() const { return m_name; }
    std::string GetInstructions() const { return m_instructions; }

    bool SetID(int id) { m_id = id; return true; }
    bool SetName(const char* v) { m_name = v ? v : ""; return true; }
    bool SetInstructions(const char* v) { m_instructions = v ? v : ""; return true; }

private:
    int m_id = 0;
    std::string m_name;
    std::string m_instructions;
};
