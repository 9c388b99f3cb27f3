#pragma once
// The result of one training: one row of the BalanceTrainings table. The games fill it at the end of a
// game; the data store reads and writes it; the top-10 list shows it.
#include <QString>

#include <cstdint>
#include <vector>

class CQelPerson;

class CQelTraining {
public:
    explicit CQelTraining(CQelPerson* person = nullptr);
    CQelTraining(const CQelTraining& other) = default;
    CQelTraining& operator=(const CQelTraining& other) = default;
    ~CQelTraining() = default;

    double GetResult() const { return m_result; }
    QString GetType() const { return m_type; }
    QString GetSpeed() const { return m_speed; }
    int GetDuration() const { return m_duration; }
    QString GetSettings() const { return m_settings; }
    const std::vector<std::int32_t>& GetData() const { return m_data; }
    std::vector<std::int32_t>& GetData() { return m_data; }
    int GetID() const { return m_id; }
    QString GetTrainingName() const { return m_trainingName; }
    double GetCreated() const { return m_created; }
    QString GetSupervisor() const { return m_supervisor; }
    QString GetTrainingInfo() const { return m_trainingInfo; }
    CQelPerson* GetPerson() const { return m_person; }

    bool SetID(int id) { m_id = id; return true; }
    bool SetTrainingName(const QString& name) { m_trainingName = name; return true; }
    bool SetCreated(double created) { m_created = created; return true; }
    bool SetSupervisor(const QString& supervisor) { m_supervisor = supervisor; return true; }
    bool SetTrainingInfo(const QString& info) { m_trainingInfo = info; return true; }
    bool SetPerson(CQelPerson* person) { m_person = person; return true; }

    void SetResult(double result) { m_result = result; }
    void SetType(const QString& type) { m_type = type; }
    void SetDuration(int seconds) { m_duration = seconds; }
    void SetSpeed(const QString& speed) { m_speed = speed; }
    void SetSettings(const QString& settings) { m_settings = settings; }
    void SetData(const std::vector<std::int32_t>& data) { m_data = data; }

    // Two records are the same training when their identifiers are equal; nothing else is compared.
    bool operator==(const CQelTraining& other) const { return m_id == other.m_id; }

private:
    double m_result = 0.0;
    QString m_type;
    QString m_speed;
    int m_duration = 0;
    QString m_settings = QStringLiteral("0");
    std::vector<std::int32_t> m_data;
    int m_id = -1;
    QString m_trainingName;
    double m_created = 0.0;
    QString m_supervisor;
    QString m_trainingInfo;
    CQelPerson* m_person = nullptr;  // not owned
};
