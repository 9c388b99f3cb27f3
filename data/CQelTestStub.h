#pragma once
// A test as cached per person (one row of BalanceTests without its measurements), over a protocol type.
#include <QString>

class CQelPerson;

template <class TProtocol>
class CQelTestStub {
public:
    explicit CQelTestStub(const CQelPerson* person = nullptr) : m_person(person) {}
    CQelTestStub(const CQelTestStub&) = default;
    CQelTestStub& operator=(const CQelTestStub&) = default;
    virtual ~CQelTestStub()
    {
        m_protocol = nullptr;
        m_person = nullptr;
    }

    int GetID() const { return m_id; }
    QString GetTestName() const { return m_testName; }
    double GetCreated() const { return m_created; }
    QString GetSupervisor() const { return m_supervisor; }
    QString GetTestInfo() const { return m_testInfo; }
    TProtocol* GetProtocol() const { return m_protocol; }
    const CQelPerson* GetPerson() const { return m_person; }
    int GetSensorCount() const { return m_sensorCount; }

    bool SetID(int id) { m_id = id; return true; }
    bool SetTestName(const QString& v) { m_testName = v; return true; }
    bool SetCreated(double v) { m_created = v; return true; }
    bool SetSupervisor(const QString& v) { m_supervisor = v; return true; }
    bool SetTestInfo(const QString& v) { m_testInfo = v; return true; }
    bool SetProtocol(TProtocol* protocol) { m_protocol = protocol; return true; }
    bool SetPerson(const CQelPerson* person) { m_person = person; return true; }
    bool SetSensorCount(int n) { m_sensorCount = n; return true; }

    // Two stubs are the same test when their identifiers are equal.
    bool operator==(const CQelTestStub& other) const { return m_id == other.m_id; }

private:
    int m_id = -1;
    QString m_testName;
    double m_created = 0.0;
    QString m_supervisor;
    QString m_testInfo;
    TProtocol* m_protocol = nullptr;      // not owned: an entry of the protocol cache
    const CQelPerson* m_person = nullptr;  // not owned
    int m_sensorCount = 0;
};
