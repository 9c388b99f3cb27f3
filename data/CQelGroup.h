#pragma once
// A group: one row of the Groups table, owning its persons. The person list never moves its elements,
// so pointers into it (the data manager's caches, a card's person) stay valid while the group lives.
#include "data/CQelPerson.h"

#include <QString>

#include <list>

class CQelGroup {
public:
    CQelGroup();
    // Copies every field and the persons; persons that named the source group name the copy.
    CQelGroup(const CQelGroup& other);
    CQelGroup& operator=(const CQelGroup& other);
    ~CQelGroup() = default;

    int GetID() const { return m_id; }
    QString GetName() const { return m_name; }
    QString GetContactLastName() const { return m_contactLastName; }
    QString GetContactFirstName() const { return m_contactFirstName; }
    QString GetContactPhone() const { return m_contactPhone; }
    QString GetContactEmail() const { return m_contactEmail; }
    QString GetAdditionalInfo() const { return m_additionalInfo; }
    double GetCreated() const { return m_created; }
    const std::list<CQelPerson>& GetPersons() const { return m_persons; }
    std::list<CQelPerson>& GetPersons() { return m_persons; }

    bool SetID(int id) { m_id = id; return true; }
    bool SetName(const QString& v) { m_name = v; return true; }
    bool SetContactLastName(const QString& v) { m_contactLastName = v; return true; }
    bool SetContactFirstName(const QString& v) { m_contactFirstName = v; return true; }
    bool SetContactPhone(const QString& v) { m_contactPhone = v; return true; }
    bool SetContactEmail(const QString& v) { m_contactEmail = v; return true; }
    bool SetAdditionalInfo(const QString& v) { m_additionalInfo = v; return true; }
    bool SetCreated(double v) { m_created = v; return true; }

    // Appends a copy and answers the stored element.
    CQelPerson* AddPerson(const CQelPerson& person);
    // The first person (the cursor moves behind it), or null when the group has none.
    CQelPerson* GetFirstPerson();
    // The person at the cursor (the cursor moves on), or null at the end.
    CQelPerson* GetNextPerson();

private:
    void CopyFrom(const CQelGroup& other);

    int m_id = -1;
    QString m_name;
    QString m_contactLastName;
    QString m_contactFirstName;
    QString m_contactPhone;
    QString m_contactEmail;
    QString m_additionalInfo;
    double m_created = 0.0;
    std::list<CQelPerson> m_persons;
    std::list<CQelPerson>::iterator m_cursor;
};
