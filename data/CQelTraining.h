#pragma once
// The result of one training: one row of the BalanceTrainings table. The games fill it at the end of a
// game; the data store reads and writes it; the top-10 list shows it.
//
// The data manager keeps every stored training of its persons, so a record is kept small: what repeats
// from training to training (the six texts, the duration and the person) lives in one implicitly shared
// block, which records read with the same values share (a setter copies it first); the identifier,
// times, result and data beside it.
#include <QSharedData>
#include <QString>

#include <cstdint>
#include <vector>

class CQelPerson;

class CQelTraining {
public:
    explicit CQelTraining(CQelPerson* person = nullptr);
    CQelTraining(const CQelTraining& other) = default;
    CQelTraining& operator=(const CQelTraining& other) = default;
    // A moved-from record keeps its texts (only the data moves), so it stays a valid record.
    CQelTraining(CQelTraining&& other) noexcept;
    CQelTraining& operator=(CQelTraining&& other) noexcept;
    ~CQelTraining() = default;

    double GetResult() const { return m_result; }
    QString GetType() const { return m_texts->type; }
    QString GetSpeed() const { return m_texts->speed; }
    int GetDuration() const { return m_texts->duration; }
    QString GetSettings() const { return m_texts->settings; }
    const std::vector<std::int32_t>& GetData() const { return m_data; }
    std::vector<std::int32_t>& GetData() { return m_data; }
    int GetID() const { return m_id; }
    QString GetTrainingName() const { return m_texts->trainingName; }
    double GetCreated() const { return m_created; }
    QString GetSupervisor() const { return m_texts->supervisor; }
    QString GetTrainingInfo() const { return m_texts->trainingInfo; }
    CQelPerson* GetPerson() const { return m_texts->person; }

    bool SetID(int id) { m_id = id; return true; }
    bool SetTrainingName(const QString& name) { m_texts->trainingName = name; return true; }
    bool SetCreated(double created) { m_created = created; return true; }
    bool SetSupervisor(const QString& supervisor) { m_texts->supervisor = supervisor; return true; }
    bool SetTrainingInfo(const QString& info) { m_texts->trainingInfo = info; return true; }
    bool SetPerson(CQelPerson* person);

    void SetResult(double result) { m_result = result; }
    void SetType(const QString& type) { m_texts->type = type; }
    void SetDuration(int seconds);
    void SetSpeed(const QString& speed) { m_texts->speed = speed; }
    void SetSettings(const QString& settings) { m_texts->settings = settings; }
    void SetData(const std::vector<std::int32_t>& data) { m_data = data; }
    void SetData(std::vector<std::int32_t>&& data) { m_data = std::move(data); }

    // Takes the six texts, the duration and the person of the other record; the two share one copy of
    // them until either changes one.
    void SetTextsFrom(const CQelTraining& other) { m_texts = other.m_texts; }

    // Two records are the same training when their identifiers are equal; nothing else is compared.
    bool operator==(const CQelTraining& other) const { return m_id == other.m_id; }

private:
    struct Texts : QSharedData {
        QString type;
        QString speed;
        QString settings = QStringLiteral("0");
        QString trainingName;
        QString supervisor;
        QString trainingInfo;
        int duration = 0;
        CQelPerson* person = nullptr;  // not owned
    };
    // The block of a new record without a person, shared by every record until a setter changes its copy.
    static const QSharedDataPointer<Texts>& DefaultTexts();

    double m_result = 0.0;
    double m_created = 0.0;
    QSharedDataPointer<Texts> m_texts;
    std::vector<std::int32_t> m_data;
    int m_id = -1;
};
