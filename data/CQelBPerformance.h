/*
 * Value record for one protocol performance. It holds plain pointers to its protocol and to a type
 * in the shared type cache, so copies made by the defaulted copy operations point at the same
 * protocol and type, and this class frees neither.
 */
#pragma once
// One performance of a protocol: one row of BalanceProtocolPerformances.
#include <QString>

class CQelBProtocol;
class CQelBPerformanceType;

class CQelBPerformance {
public:
    explicit CQelBPerformance(CQelBProtocol* protocol = nullptr) : m_protocol(protocol) {}
    CQelBPerformance(const CQelBPerformance&) = default;
    CQelBPerformance& operator=(const CQelBPerformance&) = default;

    CQelBProtocol* GetProtocol() const { return m_protocol; }
    CQelBPerformanceType* GetType() const { return m_type; }
    int GetExecuteNumber() const { return m_executeNumber; }
    QString GetName() const { return m_name; }
    QString GetInstructions() const { return m_instructions; }

    // Every setter stores its value and answers true.
    bool SetProtocol(CQelBProtocol* protocol) { m_protocol = protocol; return true; }
    bool SetType(CQelBPerformanceType* type) { m_type = type; return true; }
    bool SetExecuteNumber(int n) { m_executeNumber = n; return true; }
    bool SetName(const QString& v) { m_name = v; return true; }
    bool SetInstructions(const QString& v) { m_instructions = v; return true; }

private:
    CQelBProtocol* m_protocol = nullptr;     // not owned
    CQelBPerformanceType* m_type = nullptr;  // not owned: an entry of the performance-type cache
    int m_executeNumber = 0;
    QString m_name;
    QString m_instructions;
};
